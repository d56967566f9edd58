import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';

describe('the page frame in the real window', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('draws the first frame light when light is stored, and dark otherwise', async () => {
    const home = makeProfile('theme');
    const first = await AppDriver.launch({ home });
    expect(await first.session.execute('return document.documentElement.classList.contains("dark")')).toBe(true);
    await first.session.execute(
      `localStorage.setItem('endless-board:theme_store', JSON.stringify({ state: { theme: 'light' }, version: 0 }));`,
    );
    await first.close();

    const second = await AppDriver.launch({ home });
    apps.push(second);
    // Recorded by the inline head script before any module ran.
    const [dark, scheme] = await second.session.execute<[boolean, string]>(
      'return [document.documentElement.classList.contains("dark"), document.documentElement.style.colorScheme]',
    );
    expect(dark).toBe(false);
    expect(scheme).toBe('light');
    await second.screenshot('frame-light-theme');
  });

  it('switches the language, keeps it across a restart, and renders Chinese glyphs', async () => {
    const home = makeProfile('lang');
    const first = await AppDriver.launch({ home, signedIn: true });
    await first.open('/canvas');
    expect(await first.text('nav a[href="/canvas"]')).toBe('我的画布');
    await first.screenshot('frame-chinese');
    await first.session.evalAsync(`
      const button = [...document.querySelectorAll('header button')].find((b) => (b.getAttribute('aria-label') || '').includes('English'));
      button.click();`);
    // In English the items may have handed over to the menu at this width: read the text, shown or not.
    const canvasItem = () => first.session.execute<string>('return document.querySelector(\'[data-testid="header-nav"] a[href="/canvas"]\')?.textContent ?? ""');
    await first.session.waitFor(async () => (await canvasItem()) === 'My Canvases', { what: 'English texts' });
    expect(await first.session.execute('return [document.documentElement.lang, document.title]')).toEqual(['en-US', 'Velmora Canvas']);
    await first.close();

    const second = await AppDriver.launch({ home, signedIn: true });
    apps.push(second);
    await second.open('/canvas');
    await second.session.waitFor(
      async () => (await second.session.execute<string>('return document.querySelector(\'[data-testid="header-nav"] a[href="/canvas"]\')?.textContent ?? ""')) === 'My Canvases',
      { what: 'English texts after the restart' },
    );
    expect(await second.session.execute('return localStorage.getItem("endless-board:locale")')).toBe('en-US');
  });

  it('keeps a canvas project created through the store, even when the window closes right after', async () => {
    const home = makeProfile('project');
    const first = await AppDriver.launch({ home });
    const id = await first.session.evalAsync<string>(`
      const store = window.__velmoraE2E.canvasStore;
      await new Promise((r) => { const t = () => store.getState().hydrated ? r() : setTimeout(t, 20); t(); });
      return store.getState().createProject('保存测试');`);
    // Closing as the close button does: the pending write (400 ms) must be flushed first.
    await first.session.evalAsync(`window.__VELMORA_BRIDGE__.invoke('plugin:test|close_window', {}); return null;`);
    // Ending the driver session kills the program: let it finish its own close first.
    await first.waitForWindowGone();
    await first.close();

    const second = await AppDriver.launch({ home });
    apps.push(second);
    const titles = await second.session.evalAsync<string[]>(`
      const store = window.__velmoraE2E.canvasStore;
      await new Promise((r) => { const t = () => store.getState().hydrated ? r() : setTimeout(t, 20); t(); });
      return store.getState().projects.filter((p) => p.id === args[0]).map((p) => p.title);`, [id]);
    expect(titles).toEqual(['保存测试']);
  });

  it('shows the not-found page without the header for an unknown path', async () => {
    const app = apps[0];
    await app.open('/foo/bar');
    await app.session.waitFor(() => app.session.execute<boolean>('return document.body.innerText.length > 0'));
    expect(await app.session.execute('return document.querySelector("header") === null')).toBe(true);
    expect(await app.session.execute('return document.body.innerText')).toMatch(/Page not found|页面不存在/);
  });
});
