// WebDAV synchronisation in the real window, driven through the settings dialog's WebDAV tab,
// against Apache's mod_dav on loopback (and once against rclone behind the tests' proxy): the
// plain-http question, the buttons' rules, the toasts and rows, a run that outlives the dialog,
// two profiles merging through one share, and a canvas open while its project is replaced.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { rcloneCat, rcloneList, startApacheWebdav, startRcloneWebdav, type WebdavShare } from '../server-kit/webdav';
import { startWebdavProxy, type WebdavProxy } from '../server-kit/webdavProxy';
import { closeAccountKits } from './app';
import { openCanvas } from './support/canvas';
import { clickElement, closeDialog, exists } from './support/settingsDialog';
import { askTitle, domains, gate, Profile, seed, seededKeys, syncBytes, syncButton, testButton, texts, type Seeded } from './support/webdavProfile';

/** Apache's log since `from`: "METHOD path status" lines, preflights apart. */
const logSince = (apache: WebdavShare, from: number) => apache.requests().slice(from).filter((l) => !l.startsWith('OPTIONS '));

describe('WebDAV synchronisation in the window', () => {
  let apache: WebdavShare;
  let proxy: WebdavProxy;
  let a: Profile;
  let b: Profile | undefined;
  let seeded: Seeded;

  beforeAll(async () => {
    apache = await startApacheWebdav();
    proxy = await startWebdavProxy(apache.url);
    a = await Profile.launch('webdav-a');
    await a.app.open('/');
    await a.watch();
  }, 120_000);
  afterAll(async () => {
    await b?.close();
    await a?.close();
    await proxy?.close();
    await apache?.close();
    await closeAccountKits();
  });

  it('asks before a password goes to a plain-http share, and Cancel sends nothing; without credentials it does not ask', async () => {
    await a.openTab();
    const start = apache.requests().length;
    // An empty address: neither button can be pressed.
    expect(await a.button(testButton)).toMatchObject({ disabled: true });
    expect(await a.button(syncButton)).toMatchObject({ disabled: true });
    await a.share(apache, 'asked');
    expect(await a.button(testButton)).toMatchObject({ disabled: false });
    expect(await a.button(syncButton)).toMatchObject({ disabled: false });

    await a.press(testButton, 'cancel');
    expect((await a.seen()).confirms).toEqual([askTitle]);
    await a.press(syncButton, 'cancel');
    expect((await a.seen()).confirms).toEqual([askTitle]);
    await a.idle();
    expect(await a.stage()).toBe('');
    // Nothing reached the share: not even a preflight.
    expect(apache.requests().slice(start)).toEqual([]);

    // Without credentials nothing is asked; the share then refuses, and says so.
    await a.fill({ username: '', password: '' });
    await a.press(testButton, 'none');
    expect(await a.toast((t) => t === texts.authFailed, 'the refusal')).toBe(texts.authFailed);
    expect((await a.seen()).confirms).toEqual([]);
    expect(logSince(apache, start)).toEqual(['MKCOL /asked/ 401']);
    await a.idle();
  }, 120_000);

  it('keeps Sync off during a test and Test off during a sync', async () => {
    await a.fill({ url: proxy.url, directory: 'rules', username: apache.username, password: apache.password });
    const held = gate();
    proxy.inject({ method: 'PROPFIND', path: /^\/rules\/$/, nth: 1, fault: { kind: 'gate', until: held.until } });
    await a.press(testButton);
    await a.app.session.waitFor(async () => proxy.requests.some((r) => r.fault === 'gate'), { what: 'the test to reach the share' });
    expect(await a.button(testButton)).toMatchObject({ loading: true });
    expect(await a.button(syncButton)).toMatchObject({ disabled: true });
    held.open();
    await a.toast((t) => t === texts.available, 'the test toast');
    await a.idle();
    expect(await a.button(syncButton)).toMatchObject({ disabled: false, loading: false });

    proxy.clear();
    proxy.requests.length = 0;
    const manifest = gate();
    proxy.inject({ method: 'GET', path: /manifest\.json$/, nth: 1, fault: { kind: 'gate', until: manifest.until } });
    await a.press(syncButton);
    await a.app.session.waitFor(async () => proxy.requests.some((r) => r.fault === 'gate'), { what: 'the sync to reach the share' });
    expect(await a.button(syncButton)).toMatchObject({ loading: true, text: '同步中' });
    expect(await a.button(testButton)).toMatchObject({ disabled: true });
    manifest.open();
    await a.toast((t) => texts.completed.test(t), 'the sync toast');
    await a.idle();
    expect(await a.button(testButton)).toMatchObject({ disabled: false });
    proxy.clear();
  }, 120_000);

  it('a sync reports its counts and shows each domain done; a wrong password is shown in the toast and the stage, and the last sync time stays', async () => {
    seeded = await seed(a);
    await a.share(apache, 'shared');
    const counts = await a.sync();
    expect(counts).toEqual({ projects: 4, assets: 1, records: 2, files: seeded.files, bytes: syncBytes(seeded.bytes) });
    expect(await a.stage()).toBe('同步完成');
    const rows = await a.rows();
    expect(rows.map((r) => [r.domain, r.label, r.status, r.stage])).toEqual([
      ['canvas', '画布', 'success', '完成 · 1/1'],
      ['assets', '我的资产', 'success', '完成 · 1/1'],
      ['image-workbench', '生图工作台', 'success', '完成 · 1/1'],
      ['video-workbench', '视频创作台', 'success', '完成 · 1/1'],
    ]);
    const synced = await a.lastSynced();
    expect(synced.stored).not.toBe('');
    expect(synced.shown).toMatch(/^上次同步 /);
    await a.app.screenshot('webdav-tab-rows');
    // What reached the share, read back by another client.
    for (const domain of domains) {
      const manifest = JSON.parse(rcloneCat(apache, `shared/${domain}/manifest.json`).toString('utf8')) as { domain: string; files: unknown[] };
      expect(manifest.domain).toBe(domain);
    }
    expect(rcloneList(apache, 'shared').filter((e) => !e.IsDir && e.Path.includes('/files/'))).toHaveLength(seeded.files);

    await a.fill({ password: 'not-the-password' });
    await a.press(syncButton);
    expect(await a.toast((t) => t === texts.authFailed, 'the refusal')).toBe(texts.authFailed);
    await a.idle();
    expect(await a.stage()).toBe(texts.authFailed);
    expect((await a.rows()).every((r) => r.status === 'exception' && r.stage === texts.authFailed)).toBe(true);
    expect(await a.lastSynced()).toEqual(synced);
    await a.app.screenshot('webdav-tab-refused');
    await a.fill({ password: apache.password });
  }, 180_000);

  it('a sync goes on when the dialog closes, still reports, shows busy when reopened, and never runs twice', async () => {
    await a.fill({ url: proxy.url, directory: 'closing' });
    const from = apache.requests().length;
    const upload = gate();
    proxy.requests.length = 0;
    proxy.inject({ method: 'PUT', path: /\/files\//, nth: 1, fault: { kind: 'gate', until: upload.until } });
    await a.press(syncButton);
    await a.app.session.waitFor(async () => proxy.requests.some((r) => r.fault === 'gate'), { what: 'the first upload to reach the share' });
    await closeDialog(a.app);
    await a.openTab();
    expect(await a.button(syncButton)).toMatchObject({ loading: true, text: '同步中' });
    expect(await a.button(testButton)).toMatchObject({ disabled: true });
    expect(await a.rows()).toHaveLength(4);
    await a.app.screenshot('webdav-tab-reopened-busy');
    // A press on the busy button starts nothing.
    await clickElement(a.app, syncButton);
    await closeDialog(a.app);
    await a.forget();
    upload.open();
    await a.toast((t) => texts.completed.test(t), 'the toast of the sync the closed dialog started');
    expect(await a.app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().isConfigOpen;')).toBe(false);
    await a.app.session.waitFor(
      async () => logSince(apache, from).filter((l) => /^PUT \/closing\/[^/]+\/manifest\.json 2/.test(l)).length === 4,
      { what: 'the four manifests' },
    );
    const log = logSince(apache, from);
    expect(log.filter((l) => l.includes('manifest.json')).map((l) => l.replace(/ \d+$/, '')).sort()).toEqual(
      domains.flatMap((d) => [`GET /closing/${d}/manifest.json`, `PUT /closing/${d}/manifest.json`]).sort(),
    );
    expect(log.filter((l) => l.startsWith('PUT ') && l.includes('/files/'))).toHaveLength(seeded.files);
    proxy.clear();
    await a.openTab();
    await a.share(apache, 'shared');
  }, 180_000);

  it('merges two profiles through one share: pulls, edits on both sides, a deletion that comes back', async () => {
    b = await Profile.launch('webdav-b');
    await b.app.open('/');
    await b.watch();
    await b.openTab();
    await b.share(apache, 'shared');
    expect(await b.sync()).toMatchObject({ projects: 4, assets: 1, records: 2, files: 0 });
    expect(await b.projects()).toEqual(await a.projects());
    expect(await b.blobSizes(seededKeys)).toEqual(await a.blobSizes(seededKeys));
    expect(await b.logs()).toEqual({ image: ['wd-il1'], video: ['wd-vl1'] });
    // The pulled asset shows its picture.
    await closeDialog(b.app);
    await b.app.open('/assets');
    await b.app.session.waitFor(
      () => b!.app.session.execute<boolean>(`const img = document.querySelector('img[data-asset-cover]'); return !!img && img.complete && img.naturalWidth === 80;`),
      { what: 'the pulled asset picture', timeoutMs: 30_000 },
    );
    await b.app.screenshot('webdav-b-assets');

    await a.edit('wd-p1', { title: 'shared by A', text: 'A was here' });
    await b.edit('wd-p1', { title: 'shared by B', text: 'B was here later' });
    await a.edit('wd-p2', { text: 'A edits two' });
    await b.edit('wd-p3', { text: 'B edits three' });
    await a.app.session.execute(`window.__velmoraE2E.canvasStore.getState().deleteProjects(['wd-p4']); return true;`);

    await a.sync();
    await b.app.open('/');
    await b.watch();
    await b.openTab();
    await b.sync();
    await a.sync();
    const want = [
      { id: 'wd-p1', title: 'shared by B', text: 'B was here later' },
      { id: 'wd-p2', title: 'second', text: 'A edits two' },
      { id: 'wd-p3', title: 'third', text: 'B edits three' },
      { id: 'wd-p4', title: 'fourth', text: 'start four' },
    ];
    expect(await a.projects()).toEqual(want);
    expect(await b.projects()).toEqual(want);
    expect((await a.blobSizes(['video:wd-p4']))['video:wd-p4']).toBeGreaterThan(0);
  }, 240_000);

  it('a canvas open on a project the other profile changed shows the new version, and keeps it after an edit and a reload', async () => {
    await closeDialog(a.app);
    await openCanvas(a.app, 'wd-p2');
    await a.watch();
    const shown = (id: string) => a.app.session.execute<string>(`return document.querySelector('[data-node-id="' + arguments[0] + '"]')?.textContent ?? '';`, [id]);
    await a.app.session.waitFor(async () => (await shown('t2')).includes('A edits two'), { what: 'the canvas as it was' });

    await b!.edit('wd-p2', { text: 'B rewrote two' });
    await b!.sync();
    await a.openTab('canvas');
    await a.sync();
    await closeDialog(a.app);
    await a.app.session.waitFor(async () => (await shown('t2')).includes('B rewrote two'), { what: 'the canvas to show the pulled version' });

    // An edit in the editor, written, then a reload: the pulled text stays beside it.
    await a.app.session.execute(`window.__velmoraE2E.canvasPage.current.patchNodeMetadata('t2b', { content: 'A edits after the pull' }); return true;`);
    await a.app.session.waitFor(
      () =>
        a.app.session.execute<boolean>(
          `const p = window.__velmoraE2E.canvasStore.getState().projects.find((x) => x.id === 'wd-p2');
           return p.nodes.find((n) => n.id === 't2b')?.metadata.content === 'A edits after the pull';`,
        ),
      { what: 'the edit to reach the store' },
    );
    await a.app.session.evalAsync('await window.__velmoraE2E.canvasStoreStorage.flush(); return true;');
    await a.app.session.refresh();
    await a.app.waitForPage();
    await a.app.session.waitFor(() => exists(a.app, '[data-canvas-page="wd-p2"]'), { what: 'the canvas after the reload', timeoutMs: 45_000 });
    await a.app.session.waitFor(async () => (await shown('t2')).includes('B rewrote two') && (await shown('t2b')).includes('A edits after the pull'), {
      what: 'both texts after the reload',
    });
    expect((await a.projects()).find((p) => p.id === 'wd-p2')?.text).toBe('B rewrote two');
  }, 180_000);

  it('syncs with rclone behind the proxy, and rclone reads back what was written', async () => {
    const rclone = await startRcloneWebdav();
    const front = await startWebdavProxy(rclone.url);
    try {
      await a.app.open('/');
      await a.watch();
      await a.openTab();
      await a.share({ ...rclone, url: front.url }, 'rclone');
      await a.press(testButton);
      await a.toast((t) => t === texts.available, 'the test toast');
      await a.idle();
      const counts = await a.sync();
      expect(counts).toMatchObject({ projects: 4, assets: 1, records: 2, files: seeded.files });
      const listed = rcloneList(rclone, 'rclone');
      expect(listed.filter((e) => e.IsDir).map((e) => e.Path).sort()).toEqual(domains.flatMap((d) => [d, `${d}/files`]).sort());
      const entries = domains.flatMap((d) => (JSON.parse(rcloneCat(rclone, `rclone/${d}/manifest.json`).toString('utf8')) as { files: { path: string; bytes: number }[] }).files);
      expect(entries).toHaveLength(seeded.files);
      for (const entry of entries) expect(listed.find((e) => e.Path === entry.path)?.Size).toBe(entry.bytes);
      // Nothing changed: the second run moves no media.
      front.requests.length = 0;
      await a.sync();
      expect(front.requests.filter((r) => r.method !== 'OPTIONS' && r.path.includes('/files/'))).toEqual([]);
    } finally {
      await front.close();
      await rclone.close();
    }
  }, 180_000);
});
