// The settings dialog and page in the real window, signed in through the kit: where it opens
// from, Done's toast, keys pressed inside it, what survives a restart, and signing out.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver, closeAccountKits, makeProfile } from './app';
import { clipboardText, serveClipboard } from './support/clipboard';
import { chord, createProject, Keys, motionEnded, node, openCanvas, pageState, withoutSidePanel } from './support/canvas';
import {
  clickElement,
  closeDialog as closeSettings,
  dialogKeys as key,
  exists as existsIn,
  settingsButton,
  settingsDialog as dialog,
  settingsTab as tab,
  typeInto as typeIntoField,
  waitForDialog as waitForSettings,
} from './support/settingsDialog';

const webdavPassword = 'dav-secret-9f3';

describe('the settings dialog in the window', () => {
  const home = makeProfile('settings-dialog');
  let app: AppDriver;

  const exists = (css: string) => existsIn(app, css);
  const textOf = (css: string) => app.session.execute<string>('return document.querySelector(arguments[0])?.textContent ?? "";', [css]);
  const path = () => app.session.execute<string>('return location.pathname;');
  const config = <T>(field: string) => app.session.execute<T>('return window.__velmoraE2E.aiConfigStore.getState().config[arguments[0]];', [field]);
  const toasts = () => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);
  const clearToasts = () => app.session.execute(`document.querySelectorAll('.ant-message-notice').forEach((e) => e.remove()); return true;`);
  const dialogOpen = () => app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().isConfigOpen;');

  const click = (css: string) => clickElement(app, css);
  const waitForDialog = (tabKey: string) => waitForSettings(app, tabKey);
  const closeDialog = () => closeSettings(app);
  const typeInto = (css: string, text: string) => typeIntoField(app, css, text);
  const syncChannels = () => app.session.evalAsync<boolean>('return await window.__velmoraE2E.sessionStore.getState().syncModels();');

  beforeAll(async () => {
    app = await AppDriver.launch({ home, signedIn: true });
    await withoutSidePanel(app);
  });
  afterAll(async () => {
    await app?.close();
    await closeAccountKits();
  });

  it('opens from the header on the channels tab and lists the account channel; each tab in both languages', async () => {
    await app.open('/');
    await click(settingsButton('[data-testid="header-actions"]'));
    await waitForDialog('channels');
    expect(await path()).toBe('/');
    expect(await textOf('[data-channel-summary]')).toMatch(/^已同步：1 个渠道，1 把密钥，4 个渠道模型 · /);
    expect(await textOf('[data-channel-key]')).toBe('sk-••••••ey-1');
    expect(await textOf('[data-signed-in-as]')).toBe('已登录：tester@example.com');
    for (let round = 0; round < 2; round += 1) {
      const language = await app.session.execute<string>(`return document.querySelector('[data-testid="header-actions"] button[aria-label="配置"]') ? 'zh' : 'en';`);
      for (const tabKey of ['channels', 'preferences', 'prompt-sources', 'webdav', 'local-storage']) {
        await click(tab(tabKey));
        await app.session.waitFor(() => exists(`${dialog} .ant-tabs-tab-active[data-node-key="${tabKey}"]`), { what: `the ${tabKey} tab` });
        await motionEnded(app, 'the tab to switch');
        await app.screenshot(`settings-dialog-${tabKey}-${language}`);
      }
      await closeDialog();
      // The header's language button carries the other language's mark.
      const wanted = language === 'zh' ? 'Settings' : '配置';
      await app.session.execute(`[...document.querySelectorAll('[data-testid="header-actions"] button')].find((b) => ['EN', '中'].includes(b.textContent.trim())).click(); return true;`);
      await app.session.waitFor(() => exists(`[data-testid="header-actions"] button[aria-label="${wanted}"]`), { what: 'the other language' });
      await click(settingsButton('[data-testid="header-actions"]'));
      await waitForDialog('channels');
    }
    await closeDialog();
  }, 180_000);

  it('opens over a canvas from its top bar without leaving it; keys pressed on a focused tab keep the nodes', async () => {
    const id = await createProject(app, {
      title: 'keys',
      nodes: [node({ id: 'a', type: 'text', x: 400, y: 300, metadata: { status: 'idle', content: 'keep me' } }), node({ id: 'b', type: 'text', x: 900, y: 300, metadata: { status: 'idle', content: 'me too' } })],
    });
    await openCanvas(app, id);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['a'])); return true;`);
    await click(settingsButton('[data-canvas-top-bar-right]'));
    await waitForDialog('channels');
    expect(await path()).toBe(`/canvas/${id}`);
    await click(tab('preferences'));
    expect(await app.session.execute<boolean>(`return document.activeElement?.getAttribute('role') === 'tab';`)).toBe(true);
    // Text on the system clipboard, which a paste reaching the canvas would add as a node.
    serveClipboard([], 'text on the clipboard');
    await app.session.waitFor(async () => clipboardText() === 'text on the clipboard', { what: 'xclip owning the clipboard' });
    // The canvas acts on keys from a window listener; one added now runs after it.
    await app.session.execute(`window.__seenKeys = []; window.addEventListener('keydown', (e) => window.__seenKeys.push(e.key)); return true;`);
    await chord(app, [key.Delete]);
    // Select-all leaves the selection outside the dialog, where the paste then goes.
    await chord(app, [Keys.Ctrl, 'a']);
    await chord(app, [Keys.Ctrl, 'v']);
    await app.session.waitFor(() => app.session.execute<boolean>(`return window.__seenKeys.includes('v');`), { what: 'the keys to reach the page' });
    // Two frames: whatever the keys changed has been rendered.
    await app.session.evalAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
    expect((await pageState<{ id: string }[]>(app, 'api.nodes')).map((n) => n.id).sort()).toEqual(['a', 'b']);
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual(['a']);
    await closeDialog();
    expect(await path()).toBe(`/canvas/${id}`);
  });

  it('a run without a usable model opens the channels tab; Done confirms only once a refresh brought models', async () => {
    const account = app.account!;
    account.setModels('sk-test-key-1', []);
    expect(await syncChannels()).toBe(true);
    const id = await createProject(app, { title: 'no model', nodes: [node({ id: 'cfg', type: 'config', x: 400, y: 200, metadata: { status: 'idle', generationMode: 'image', prompt: 'a harbour' } })] });
    await openCanvas(app, id);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.generateNodeRef.current('cfg', 'image', 'a harbour'); return true;`);
    await waitForDialog('channels');
    expect(await app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().shouldPromptContinue;')).toBe(true);
    // A key the gateway gives no model is left out: the account has no channel to show.
    expect(await textOf('[data-channel-summary]')).toMatch(/^已同步：0 个渠道，0 把密钥，0 个渠道模型( · |$)/);
    expect(await exists('[data-channel-row]')).toBe(false);
    await clearToasts();
    await click('[data-settings-done]');
    await app.session.waitFor(async () => !(await dialogOpen()), { what: 'Done to close the dialog' });
    // A toast is shown in the same turn as the closing: two frames later it would be drawn.
    await app.session.evalAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
    expect(await toasts()).toEqual([]);
    expect(await app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().shouldPromptContinue;')).toBe(true);

    account.setModels('sk-test-key-1', ['gpt-image-2', 'gpt-5.5', 'gpt-4o-mini-tts', 'seedance-2.0']);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.generateNodeRef.current('cfg', 'image', 'a harbour'); return true;`);
    await waitForDialog('channels');
    await click('[data-refresh-channels]');
    await app.session.waitFor(async () => (await toasts()).includes('已同步 1 个渠道'), { what: 'the refresh toast' });
    await clearToasts();
    await click('[data-settings-done]');
    await app.session.waitFor(async () => (await toasts()).some((t) => ['Settings saved. Continue with your previous request.', '配置已保存，请继续刚才的请求'].includes(t)), {
      what: 'the continue toast',
    });
    expect(await app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().shouldPromptContinue;')).toBe(false);
  });

  it('a default model, the count, the speed and the WebDAV fields survive a restart; the password stays out of localStorage', async () => {
    const account = app.account!;
    account.setModels('sk-test-key-1', ['gpt-image-2', 'gpt-image-1', 'gpt-5.5', 'gpt-4o-mini-tts', 'seedance-2.0']);
    expect(await syncChannels()).toBe(true);
    await app.open('/');
    await click(settingsButton('[data-testid="header-actions"]'));
    await waitForDialog('channels');
    await click(tab('preferences'));
    await click(`${dialog} [data-model-picker="image"]`);
    const option = `[data-select-content="model-image"] [role="option"][data-value$="::gpt-image-1"]`;
    // The list slides in: a press made while it moves lands beside the option.
    await app.session.waitFor(
      () => app.session.execute<boolean>(`const list = document.querySelector(arguments[0])?.closest('.ant-dropdown'); return !!list && !/slide-up-(enter|appear)/.test(list.className);`, [option]),
      { what: 'the model list to settle' },
    );
    await click(option);
    await app.session.waitFor(async () => ((await config<string>('imageModel')).endsWith('::gpt-image-1') ? true : undefined), { what: 'the image model' });

    // The count shows what was typed until the field is left.
    await typeInto('[data-canvas-image-count]', '40');
    expect(await app.session.execute<string>(`return document.querySelector('[data-canvas-image-count]').value;`)).toBe('40');
    expect(await config<string>('canvasImageCount')).toBe('40');
    await chord(app, [key.Tab]);
    await app.session.waitFor(async () => (await config<string>('canvasImageCount')) === '15', { what: 'the count to become 15' });
    // The speed is left by closing the dialog with the focus still in it.
    await typeInto('[data-audio-speed]', '9');
    expect(await config<string>('audioSpeed')).toBe('9');
    await closeDialog();
    expect(await config<string>('audioSpeed')).toBe('4');

    await click(settingsButton('[data-testid="header-actions"]'));
    await waitForDialog('channels');
    await click(tab('webdav'));
    await app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('[data-webdav-field="password"]').closest('.ant-input-affix-wrapper-disabled');`), {
      what: 'the password field to be ready',
    });
    await typeInto('[data-webdav-field="url"]', 'https://dav.example.test/files');
    await typeInto('[data-webdav-field="directory"]', 'boards');
    await typeInto('[data-webdav-field="username"]', 'mia');
    await typeInto('[data-webdav-field="password"]', webdavPassword);
    await app.screenshot('settings-dialog-webdav-filled');
    await closeDialog();
    const image = await config<string>('imageModel');

    await app.close();
    app = await AppDriver.launch({ home, signedIn: true });
    await app.session.evalAsync('await window.__velmoraE2E.aiConfigStore.webdavPasswordReady; return true;');
    const after = await app.session.execute<{ image: string; count: string; speed: string; webdav: Record<string, string>; stored: string }>(
      `const s = window.__velmoraE2E.aiConfigStore.getState();
       return { image: s.config.imageModel, count: s.config.canvasImageCount, speed: s.config.audioSpeed, webdav: s.webdav,
         stored: Object.keys(localStorage).map((k) => localStorage.getItem(k)).join('\\n') };`,
    );
    expect(after).toMatchObject({ image, count: '15', speed: '4', webdav: { url: 'https://dav.example.test/files', directory: 'boards', username: 'mia', password: webdavPassword } });
    expect(after.stored).toContain('dav.example.test');
    expect(after.stored).not.toContain(webdavPassword);
    // Shown in the field again once read back from the keyring.
    await click(settingsButton('[data-testid="header-actions"]'));
    await waitForDialog('channels');
    await click(tab('webdav'));
    await app.session.waitFor(async () => (await app.session.execute<string>(`return document.querySelector('[data-webdav-field="password"]').value;`)) === webdavPassword, {
      what: 'the password in its field',
    });
    await closeDialog();
  }, 240_000);

  it('signing out from the channels tab of the settings page reaches the sign-in page', async () => {
    await app.open('/config');
    await app.session.waitFor(() => exists('[data-settings-page] [data-sign-out]'), { what: 'the settings page' });
    await motionEnded(app, 'the settings page to settle');
    await app.screenshot('settings-page-channels');
    await click('[data-settings-page] [data-sign-out]');
    await app.session.waitFor(async () => (await path()) === '/login', { what: 'the sign-in page' });
    expect(await app.session.execute<unknown>('return window.__velmoraE2E.sessionStore.getState().session;')).toBeNull();
  });
});
