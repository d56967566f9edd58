// WebDAV sync in the real window, whose cross-origin checks Node's fetch does not make: the
// settings dialog's WebDAV tab against Apache on loopback (directly, and behind the tests' proxy
// where a run must be held), two profiles sharing one folder, and rclone behind the proxy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startApacheWebdav, startRcloneWebdav, rcloneList, type WebdavShare } from '../server-kit/webdav';
import { startWebdavProxy, type WebdavProxy } from '../server-kit/webdavProxy';
import { AppDriver, closeAccountKits, makeProfile } from './app';
import { clickAt, createProject, node, openCanvas, rectOf, storedNodes, withoutSidePanel } from './support/canvas';

const dialog = '[data-settings-dialog]';
// A closed question stays in the document, hidden: only the shown one counts.
const shown = '.ant-modal-wrap:not([style*="display: none"])';
const confirmOk = `${shown} [data-webdav-plain-http-ok]`;
const confirmCancel = `${shown} [data-webdav-plain-http-cancel]`;
const pngBytes = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 31, 21, 196, 137, 0, 0, 0, 13, 73, 68, 65, 84, 120, 156, 99, 248, 207, 192, 240, 31, 0, 5, 0, 1, 255, 137, 153, 61, 29, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130];

class Window {
  constructor(readonly app: AppDriver) {}
  exists = (css: string) => this.app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
  textOf = (css: string) => this.app.session.execute<string>('return document.querySelector(arguments[0])?.textContent ?? "";', [css]);
  toasts = () => this.app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);
  clearToasts = () => this.app.session.execute(`document.querySelectorAll('.ant-message-notice').forEach((e) => e.remove()); return true;`);
  webdav = () => this.app.session.execute<Record<string, string>>('return window.__velmoraE2E.aiConfigStore.getState().webdav;');
  waitFor = (what: string, check: () => Promise<boolean>, timeoutMs = 60_000) => this.app.session.waitFor(check, { what, timeoutMs });

  async click(css: string) {
    await this.waitFor(css, () => this.exists(css));
    await this.app.session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' }); return true;`, [css]);
    const r = await rectOf(this.app, css);
    await clickAt(this.app, r.x + r.width / 2, r.y + r.height / 2);
  }
  async setWebdav(values: Record<string, string>) {
    await this.app.session.execute(
      `const store = window.__velmoraE2E.aiConfigStore.getState();
       for (const [k, v] of Object.entries(arguments[0])) store.updateWebdavConfig(k, v);
       return true;`,
      [values],
    );
  }
  async openTab() {
    await this.app.session.execute(`window.__velmoraE2E.aiConfigStore.getState().openConfigDialog(false, 'webdav'); return true;`);
    await this.waitFor('the WebDAV tab', () => this.exists(`${dialog} [data-webdav-operations]`));
    await this.waitFor('the dialog to settle', () => this.app.session.execute<boolean>(`return !document.querySelector('.ant-modal[class*="ant-zoom-"]');`));
    await this.waitFor('the sync code', () => this.exists('[data-webdav-operations]').then(async () => this.app.session.execute<boolean>('return !!window.__velmoraE2E.webdavSync;')));
  }
  async closeDialog() {
    await this.app.session.execute(`window.__velmoraE2E.aiConfigStore.getState().setConfigDialogOpen(false); return true;`);
    await this.waitFor('the dialog to close', () => this.exists('[data-webdav-operations]').then((v) => !v));
  }
  buttonState = (css: string) =>
    this.app.session.execute<{ disabled: boolean; busy: boolean }>(
      `const b = document.querySelector(arguments[0]); return { disabled: b.disabled, busy: b.classList.contains('ant-btn-loading') };`,
      [css],
    );
  /** Clicks Sync (confirming plain http when asked) and waits for the toast it ends with. */
  async sync(confirm = true) {
    await this.clearToasts();
    await this.click('[data-webdav-sync]');
    if (confirm) await this.click(confirmOk);
    await this.waitFor('the sync to end', async () => (await this.toasts()).length > 0 && !(await this.buttonState('[data-webdav-sync]')).busy, 120_000);
    return (await this.toasts()).join('\n');
  }
  /** The page's projects, by title, with their node ids. */
  projects = () =>
    this.app.session.execute<Record<string, string[]>>(
      `return Object.fromEntries(window.__velmoraE2E.canvasStore.getState().projects.map((p) => [p.title, p.nodes.map((n) => n.id)]));`,
    );
  flush = () => this.app.session.evalAsync(`await window.__velmoraE2E.canvasStoreStorage.flush(); return true;`);
}

/** A profile's own data: a project with an image, an asset with it, a log in each studio. */
async function seed(w: Window, tag: string) {
  await w.app.session.evalAsync(
    `const [tag, bytes] = args;
     const e2e = window.__velmoraE2E;
     const blob = new Blob([new Uint8Array(bytes)], { type: 'image/png' });
     await e2e.media.ImageStore.setImageBlob('image:' + tag, blob);
     await e2e.media.MediaStore.setMediaBlob('video:' + tag, new Blob([new Uint8Array(5000).fill(7)], { type: 'video/mp4' }));
     const now = new Date().toISOString();
     e2e.media.AssetStore.getState().replaceAssets([{ id: 'asset-' + tag, kind: 'image', title: tag, coverUrl: '', tags: [], source: 'Canvas',
       data: { dataUrl: '', storageKey: 'image:' + tag, width: 1, height: 1, bytes: blob.size, mimeType: 'image/png' }, createdAt: now, updatedAt: now }]);
     await e2e.webdavSync.imageLogStore.put({ id: 'img-log-' + tag, createdAt: Date.now(), prompt: tag, status: 'success', config: {}, images: [{ storageKey: 'image:' + tag }] });
     await e2e.webdavSync.videoLogStore.put({ id: 'vid-log-' + tag, createdAt: Date.now(), prompt: tag, status: 'success', config: {}, result: { storageKey: 'video:' + tag } });
     return true;`,
    [tag, pngBytes],
  );
  for (const title of ['shared', 'only-a', 'doomed']) {
    await createProject(w.app, { title, nodes: [node({ id: `${title}-n`, type: 'text', x: 40, y: 40, metadata: { content: title } }), node({ id: `${title}-img`, type: 'image', x: 420, y: 40, metadata: { storageKey: `image:${tag}` } })] });
  }
  await w.flush();
}

describe('WebDAV sync in the window', () => {
  let apache: WebdavShare;
  let proxy: WebdavProxy;
  let a: Window;

  beforeAll(async () => {
    apache = await startApacheWebdav();
    proxy = await startWebdavProxy(apache.url);
    a = new Window(await AppDriver.launch({ home: makeProfile('webdav-a'), signedIn: true }));
    await withoutSidePanel(a.app);
  }, 120_000);
  afterAll(async () => {
    await a?.app.close();
    await proxy?.close();
    await apache?.close();
    await closeAccountKits();
  });

  it('asks before credentials go over plain http, runs, reports, and keeps the last time on failure', async () => {
    await a.openTab();
    await a.setWebdav({ url: '', username: '', password: '', directory: 'board' });
    for (const b of ['[data-webdav-test]', '[data-webdav-sync]']) expect(await a.buttonState(b)).toEqual({ disabled: true, busy: false });

    await a.setWebdav({ url: `${apache.url}/`, username: apache.username, password: apache.password });
    // The harness's own start-up probe apart.
    const before = apache.requests().length;
    await a.click('[data-webdav-test]');
    await a.click(confirmCancel);
    await a.waitFor('the question to close', async () => !(await a.exists(confirmCancel)));
    expect(apache.requests().slice(before)).toEqual([]);

    await a.click('[data-webdav-test]');
    await a.click(confirmOk);
    await a.waitFor('the test toast', async () => (await a.toasts()).some((t) => t.includes('WebDAV 连接可用')));

    await seed(a, 'a');
    const done = await a.sync();
    expect(done).toMatch(/同步完成：3 个画布，1 个资产，2 条记录，本次上传 2 个文件 \d+(\.\d)?(B|KB)/);
    const syncedAt = (await a.webdav()).lastSyncedAt;
    expect(syncedAt).not.toBe('');
    expect(await a.textOf('[data-webdav-stage]')).toBe('同步完成');
    expect(await a.textOf('[data-webdav-domain="canvas"] [data-webdav-domain-stage]')).toBe('完成 · 1/1');
    await a.app.screenshot('webdav-tab-rows');

    await a.setWebdav({ password: 'wrong' });
    const failed = await a.sync();
    expect(failed).toBe('WebDAV 认证失败，请检查用户名、密码或应用密码');
    expect(await a.textOf('[data-webdav-stage]')).toBe(failed);
    expect((await a.webdav()).lastSyncedAt).toBe(syncedAt);
    await a.setWebdav({ password: apache.password });

    // No credentials, no question: the share's 401 is the answer.
    await a.setWebdav({ username: '', password: '' });
    await a.clearToasts();
    await a.click('[data-webdav-test]');
    await a.waitFor('the test toast', async () => (await a.toasts()).length > 0);
    expect(await a.exists(confirmOk)).toBe(false);
    expect(await a.toasts()).toEqual(['WebDAV 认证失败，请检查用户名、密码或应用密码']);
    await a.setWebdav({ username: apache.username, password: apache.password });
  });

  it('finishes a sync the dialog was closed on, still toasts, and shows it busy when reopened', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    await a.setWebdav({ url: proxy.url, directory: 'held' });
    proxy.inject({ method: 'PUT', path: /\/held\/canvas\/manifest\.json$/, fault: { kind: 'gate', until: gate } });
    await a.clearToasts();
    await a.click('[data-webdav-sync]');
    await a.click(confirmOk);
    await a.waitFor('the canvas manifest to be sent', async () => proxy.requests.some((r) => r.path.endsWith('/held/canvas/manifest.json') && r.method === 'PUT'));
    await a.closeDialog();
    await a.openTab();
    expect(await a.buttonState('[data-webdav-sync]')).toEqual({ disabled: false, busy: true });
    expect(await a.buttonState('[data-webdav-test]')).toEqual({ disabled: true, busy: false });
    await a.closeDialog();
    release();
    await a.waitFor('the toast of the closed dialog', async () => (await a.toasts()).some((t) => t.startsWith('同步完成')));
    const puts = proxy.requests.filter((r) => r.method === 'PUT' && r.path.endsWith('manifest.json'));
    expect(puts.map((r) => r.path).sort()).toEqual(['assets', 'canvas', 'image-workbench', 'video-workbench'].map((d) => `/held/${d}/manifest.json`));
    proxy.clear();
    await a.openTab();
    await a.setWebdav({ url: `${apache.url}/`, directory: 'board' });
  });

  it('merges two profiles on one share, and an open canvas takes in the other side’s version', async () => {
    const b = new Window(await AppDriver.launch({ home: makeProfile('webdav-b'), signedIn: true }));
    try {
      await withoutSidePanel(b.app);
      await b.openTab();
      await b.setWebdav({ url: `${apache.url}/`, username: apache.username, password: apache.password, directory: 'board' });
      expect(await b.sync()).toMatch(/^同步完成：3 个画布，1 个资产，2 条记录，本次上传 0 个文件 0B/);
      expect(Object.keys(await b.projects()).sort()).toEqual(['doomed', 'only-a', 'shared']);
      const pulled = await b.app.session.evalAsync<number[]>(
        `const e2e = window.__velmoraE2E;
         return [(await e2e.media.ImageStore.getImageBlob('image:a'))?.size ?? -1, (await e2e.media.MediaStore.getMediaBlob('video:a'))?.size ?? -1,
           (await e2e.webdavSync.imageLogStore.getAll()).length, (await e2e.webdavSync.videoLogStore.getAll()).length];`,
      );
      expect(pulled).toEqual([pngBytes.length, 5000, 1, 1]);

      const idOf = (w: Window, title: string) => w.app.session.execute<string>(`return window.__velmoraE2E.canvasStore.getState().projects.find((p) => p.title === arguments[0]).id;`, [title]);
      const addNode = (w: Window, title: string, nodeId: string) =>
        w.app.session.execute(
          `const s = window.__velmoraE2E.canvasStore.getState(); const p = s.projects.find((x) => x.title === arguments[0]);
           s.updateProject(p.id, { nodes: [...p.nodes, { id: arguments[1], type: 'text', title: arguments[1], position: { x: 40, y: 400 }, width: 200, height: 120, metadata: { content: arguments[1] } }] }); return true;`,
          [title, nodeId],
        );
      await a.closeDialog();
      await addNode(a, 'shared', 'by-a');
      await addNode(a, 'only-a', 'a-edit');
      await a.app.session.execute(`const s = window.__velmoraE2E.canvasStore.getState(); s.deleteProjects([s.projects.find((p) => p.title === 'doomed').id]); return true;`);
      // B's edit of the shared project is the later one.
      await addNode(b, 'shared', 'by-b');
      await b.app.session.execute(`const s = window.__velmoraE2E.canvasStore.getState(); s.createProject('only-b'); return true;`);
      await a.flush();
      await b.flush();

      await a.openTab();
      await a.sync();
      await b.sync();
      // A syncs with the shared project open on its canvas.
      const shared = await idOf(a, 'shared');
      await openCanvas(a.app, shared);
      await a.openTab();
      await a.sync();
      await a.closeDialog();
      await a.waitFor('the canvas to show B’s version', async () => (await storedNodes(a.app, shared)).some((n) => n.id === 'by-b'));
      await a.waitFor('the canvas nodes to show it', () => a.exists('[data-node-id="by-b"]'));
      const expected = { shared: ['shared-n', 'shared-img', 'by-b'], 'only-a': ['only-a-n', 'only-a-img', 'a-edit'], doomed: ['doomed-n', 'doomed-img'] };
      for (const w of [a, b]) expect(await w.projects()).toMatchObject(expected);
      expect(Object.keys(await a.projects()).sort()).toEqual(['doomed', 'only-a', 'only-b', 'shared']);

      // An edit on the open canvas keeps B's version under it, also after a reload.
      const added = await a.app.session.execute<string>(`return window.__velmoraE2E.canvasPage.current.addNodeAt('text', { x: 60, y: 700 }).id;`);
      await a.waitFor('the edit to be saved', async () => (await storedNodes(a.app, shared)).some((n) => n.id === added));
      await a.flush();
      await a.app.session.execute('location.reload(); return true;');
      await a.app.waitForPage();
      await a.waitFor('the canvas again', () => a.exists('[data-node-id="by-b"]'));
      expect((await storedNodes(a.app, shared)).map((n) => n.id)).toEqual(['shared-n', 'shared-img', 'by-b', added]);
      await a.app.screenshot('webdav-canvas-after-sync');
    } finally {
      await b.app.close();
    }
  });

  it('runs once against rclone through the proxy', async () => {
    const rclone = await startRcloneWebdav();
    const front = await startWebdavProxy(rclone.url);
    try {
      await a.app.open('/');
      await a.openTab();
      await a.setWebdav({ url: front.url, username: rclone.username, password: rclone.password, directory: 'r' });
      expect(await a.sync()).toMatch(/^同步完成：4 个画布，1 个资产，/);
      const files = rcloneList(rclone, 'r').filter((e) => !e.IsDir).map((e) => e.Path);
      expect(files).toEqual(expect.arrayContaining(['canvas/manifest.json', 'assets/manifest.json', 'image-workbench/manifest.json', 'video-workbench/manifest.json', 'canvas/files/image_a.png']));
    } finally {
      await front.close();
      await rclone.close();
    }
  });
});
