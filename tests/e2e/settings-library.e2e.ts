import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver } from './app';
import { gestureUntil } from './support/canvas';
import { withPageReport } from './support/pageReport';
import { profileWithRecordingBrowser, readOpened, waitUntil } from './support/recording-browser';

// The prompt-source and local-storage tabs inside the real settings dialog, against the kit.
describe('prompt-source and storage tabs in the real window', () => {
  let app: AppDriver;
  let kit: Kit;
  let opened: string;
  const prompts = [
    { id: 'k1', title: 'Kit harbour', prompt: 'A harbour at dawn', tags: ['sea'] },
    { id: 'k2', title: 'Kit forest', prompt: 'A forest in fog', tags: ['wood'] },
  ];

  const js = <T>(script: string, args: unknown[] = []) => app.session.execute<T>(script, args);
  const rowSelector = (id: string) => `[data-prompt-source="${id}"]`;
  const rowState = (id: string) =>
    js<{ status: string; count: string } | null>(
      `const row = document.querySelector(arguments[0]);
       return row && { status: row.querySelector('[data-source-status]').dataset.sourceStatus, count: row.querySelector('[data-source-count]').textContent };`,
      [rowSelector(id)],
    );
  const press = async (css: string) => app.session.click(await app.session.findElement(css));
  // A press on a loaded machine may land before the dialog settles: press again until it shows.
  const refreshRow = (id: string, status: string) =>
    gestureUntil(
      app,
      () => press(`${rowSelector(id)} [data-source-refresh]`),
      async () => (await rowState(id))?.status === status || js<boolean>('return !!document.querySelector(arguments[0])', [`${rowSelector(id)} [data-source-refresh].ant-btn-loading`]),
      `the refresh of ${id} to start`,
    );
  const waitForRow = (id: string, status: string, what: string) =>
    app.session.waitFor(async () => (await rowState(id))?.status === status, { what, timeoutMs: 30_000 }).catch(async (error: Error) => {
      const statuses = await app.session.evalAsync('return await window.__velmoraE2E.promptSources.statuses()');
      await app.screenshot(`settings-library-failed-${id}`);
      throw new Error(`${error.message}; statuses ${JSON.stringify(statuses)}`);
    });
  const addSource = (id: string, url: string, homepage = '') =>
    js(`window.__velmoraE2E.promptSources.store.getState().saveSource({ id: arguments[0], name: arguments[0], url: arguments[1], homepage: arguments[2], enabled: true, builtIn: false })`, [id, url, homepage]);
  const openTab = async (tab: string, ready: string) => {
    await js(`window.__velmoraE2E.aiConfigStore.getState().openConfigDialog(false, arguments[0])`, [tab]);
    const settled = app.session
      .waitFor(() => js<boolean>('return !!document.querySelector(arguments[0]) && !document.querySelector(".ant-zoom-appear, .ant-zoom-enter")', [ready]), {
        what: `the ${tab} tab, settled`,
        // Its first opening loads the settings chunk; on two busy cores that outlasted 15 s.
        timeoutMs: 45_000,
      })
      .catch(async (error: Error) => {
        // Whether the dialog was asked for and which tabs it drew, beside where the page stood.
        const dialog = await js(
          `return { configOpen: window.__velmoraE2E.aiConfigStore.getState().isConfigOpen, tabs: [...document.querySelectorAll('.ant-tabs-tab')].map((t) => t.dataset.nodeKey + (t.classList.contains('ant-tabs-tab-active') ? '*' : '')),
             moving: !!document.querySelector('.ant-zoom-appear, .ant-zoom-enter') };`,
        ).catch((e: Error) => e.message);
        throw new Error(`${error.message}; dialog ${JSON.stringify(dialog)}`);
      });
    await withPageReport(app, `settings-library-no-${tab}-tab`, settled);
  };
  // The tab's underline slides over; a picture is taken once it sits under the active tab.
  const settledShot = async (name: string) => {
    await app.session.waitFor(
      () =>
        js<boolean>(`const bar = document.querySelector('.ant-tabs-ink-bar')?.getBoundingClientRect();
          const tab = document.querySelector('.ant-tabs-tab-active')?.getBoundingClientRect();
          return !!bar && !!tab && Math.abs(bar.left - tab.left) < 1 && Math.abs(bar.width - tab.width) < 1;`),
      { what: 'the tab underline to settle' },
    );
    await app.screenshot(name);
  };
  const lastError = () => js<string>('return [...document.querySelectorAll(".ant-message-error")].map((e) => e.textContent).join("|")');

  const inLanguage = async (language: string) => {
    await js('localStorage.setItem("endless-board:locale", arguments[0])', [language]);
    await app.open('/');
    await app.session.refresh();
    await app.waitForPage();
    await app.session.waitFor(() => js<boolean>('return document.documentElement.lang === arguments[0]', [language]), { what: language });
  };

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: true });
    const profile = profileWithRecordingBrowser('settings-library');
    opened = profile.opened;
    app = await AppDriver.launch({ home: profile.home, signedIn: { kit } });
    await inLanguage('en-US');
    await openTab('prompt-sources', '[data-prompt-sources-settings]');
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('an https kit source turns Healthy; a 500 then shows Failed with its message and keeps the prompts', async () => {
    kit.route({ path: '/tab/list.json', answer: { json: prompts } });
    await addSource('kit-https', kit.url('/tab/list.json'), kit.url('/tab/home'));
    await app.session.waitFor(async () => (await rowState('kit-https'))?.status === 'default', { what: 'the new row' });
    await refreshRow('kit-https', 'success');
    await waitForRow('kit-https', 'success', 'the source to turn healthy');
    expect(await rowState('kit-https')).toEqual({ status: 'success', count: '2 prompts' });

    kit.route({ path: '/tab/list.json', answer: { status: 500, body: 'down' } });
    await refreshRow('kit-https', 'error');
    await waitForRow('kit-https', 'error', 'the source to turn failed');
    expect(await rowState('kit-https')).toEqual({ status: 'error', count: '2 prompts' });
    const message = 'Failed to fetch “kit-https”: Request failed (500)';
    await app.session.waitFor(async () => (await lastError()).includes(message), { what: 'the failure notice' });
    // The tooltip of the badge carries the same message.
    await js(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center', behavior: 'instant' })`, [rowSelector('kit-https')]);
    await app.session.waitFor(
      () => js<boolean>(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return r.top > 150 && r.bottom < innerHeight - 100;`, [rowSelector('kit-https')]),
      { what: 'the failed row in view' },
    );
    await js(`document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('mouseover', { bubbles: true }))`, [`${rowSelector('kit-https')} [data-source-status]`]);
    await app.session.waitFor(
      () => js<boolean>('return [...document.querySelectorAll(".ant-tooltip-inner")].some((e) => e.textContent === arguments[0])', [message]),
      { what: 'the tooltip with the failure' },
    );
    await settledShot('settings-prompt-sources-en');
    await js(`document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('mouseout', { bubbles: true }))`, [`${rowSelector('kit-https')} [data-source-status]`]);
    await app.session.waitFor(() => js<boolean>('return ![...document.querySelectorAll(".ant-tooltip")].some((e) => !e.classList.contains("ant-tooltip-hidden"))'), {
      what: 'the tooltip to close',
    });
    const found = await app.session.evalAsync<number>(`return (await window.__velmoraE2E.promptSources.search({ keyword: 'kit harbour' })).total`);
    expect(found).toBe(1);
  });

  it('a plain-http collection loads only when its answer carries the CORS header', async () => {
    const cors = { 'access-control-allow-origin': '*' };
    kit.route({ origin: kit.plainHttp!, path: '/plain/open.json', answer: { json: prompts, headers: cors } });
    kit.route({ origin: kit.plainHttp!, path: '/plain/closed.json', answer: { json: prompts } });
    await addSource('plain-open', kit.plainUrl('/plain/open.json'));
    await addSource('plain-closed', kit.plainUrl('/plain/closed.json'));
    await app.session.waitFor(async () => !!(await rowState('plain-closed')), { what: 'the plain rows' });
    await refreshRow('plain-open', 'success');
    await waitForRow('plain-open', 'success', 'the CORS collection to load');
    await refreshRow('plain-closed', 'error');
    await waitForRow('plain-closed', 'error', 'the collection without CORS to fail');
    expect((await rowState('plain-open'))!.count).toBe('2 prompts');
    expect((await rowState('plain-closed'))!.count).toBe('0 prompts');
  });

  it('an https homepage reaches the system browser; an http one shows the refusal', async () => {
    const https = kit.url('/tab/home');
    await press(`${rowSelector('kit-https')} [data-source-link]`);
    // The desktop starts the recording browser in its own time.
    await waitUntil('the homepage in the system browser', () => readOpened(opened).includes(https), 30_000).catch(async (error: Error) => {
      throw new Error(`${error.message}; notices: ${await lastError()}; opened: ${readOpened(opened).join(' ')}`);
    });

    await addSource('plain-home', kit.plainUrl('/plain/open.json'), 'http://example.test/home');
    await app.session.waitFor(async () => !!(await rowState('plain-home')), { what: 'the row' });
    const before = (await lastError()).length;
    await gestureUntil(app, () => press(`${rowSelector('plain-home')} [data-source-link]`), async () => (await lastError()).length > before, 'the refusal notice');
    // The host's own text: the opener takes https addresses only.
    expect(await lastError()).toContain('http://example.test/home');
    expect(readOpened(opened)).not.toContain('http://example.test/home');
  });

  it('the local-storage tab counts the image store as the sum of its blob sizes', async () => {
    const sizes = [1500, 64_000, 250_123];
    await app.session.evalAsync(
      `const { ImageStore } = window.__velmoraE2E.media;
       for (const [i, size] of args[0].entries()) await ImageStore.setImageBlob('image:e2e-storage-' + i, new Blob([new Uint8Array(size)], { type: 'image/png' }));`,
      [sizes],
    );
    const stored = await app.session.evalAsync<number>(
      `const { ImageStore, storedKeys } = window.__velmoraE2E.media;
       let sum = 0;
       for (const key of await storedKeys('image')) sum += (await ImageStore.getImageBlob(key)).size;
       return sum;`,
    );
    expect(stored).toBeGreaterThanOrEqual(sizes.reduce((a, b) => a + b, 0));
    await openTab('local-storage', '[data-storage-store="image_files"]');
    const shown = await js<{ bytes: number; cards: string[] }>(
      `return { bytes: Number(document.querySelector('[data-storage-store="image_files"]').dataset.storageBytes),
                cards: [...document.querySelectorAll('[data-storage-value]')].map((e) => e.textContent) };`,
    );
    expect(shown.bytes).toBe(stored);
    // The app's own scheme has no storage estimate: usage and quota show a dash and no bar.
    expect(shown.cards.slice(1)).toEqual(['—', '—']);
    expect(await js<boolean>('return !document.querySelector("[data-storage-quota-bar]")')).toBe(true);
    await settledShot('settings-local-storage-en');
  });

  it('both tabs in Chinese', async () => {
    await inLanguage('zh-CN');
    await openTab('local-storage', '.ant-tabs-tab-active[data-node-key="local-storage"]');
    await app.session.waitFor(() => js<boolean>('return !!document.querySelector(\'[data-storage-store="image_files"]\') && document.body.textContent.includes("图片文件")'), { what: 'the measured stores in Chinese' });
    await settledShot('settings-local-storage-zh');
    await openTab('prompt-sources', '.ant-tabs-tab-active[data-node-key="prompt-sources"]');
    await settledShot('settings-prompt-sources-zh');
  });
});
