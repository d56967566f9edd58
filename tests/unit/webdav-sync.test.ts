// The synchronisation against real shares (Apache's mod_dav and rclone), each behind the tests'
// own proxy, which counts requests and injects faults. The local side is the page's real
// stores over fake-indexeddb; what was written is read back with rclone's own client.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { i18n } from '../../ui/app/i18n';
import { useAssetStore } from '../../ui/canvas-model/assetStore';
import { useCanvasStore } from '../../ui/canvas-model/canvasStore';
import { imageLogStore } from '../../ui/canvas-model/db/generationLogStore';
import type { WebdavTarget } from '../../ui/library/webdav/webdavAddress';
import { webdavLimits, webdavTimeoutMs } from '../../ui/library/webdav/webdavRequest';
import { syncWebdav, whenSyncSettled, type SyncProgress } from '../../ui/library/webdav/syncWebdav';
import { pullRoots } from '../../ui/library/webdav/syncCleanup';
import { collectStorageKeys } from '../../ui/canvas-model/media/storageKeys';
import { rcloneCat, rcloneList, startApacheWebdav, startRcloneWebdav, type WebdavShare } from '../server-kit/webdav';
import { startWebdavProxy, type WebdavProxy } from '../server-kit/webdavProxy';
import { webdavFailureOf } from './webdav-failure';
import { emptyProfile, getBlob, log, profileMedia, project, putBlob, readLocal, sampleBytes, seedProfile } from './webdav-sync-local';

const text = (key: string, values?: Record<string, unknown>) => i18n.t(`config.webdav.errors.${key}`, values);
const domains = ['canvas', 'assets', 'image-workbench', 'video-workbench'];
const mediaBytes = profileMedia.reduce((sum, m) => sum + m.size, 0);

beforeAll(async () => {
  await Promise.all([useCanvasStore.persistence.loaded, useAssetStore.persistence.loaded]);
});

describe.each([
  ['Apache', startApacheWebdav],
  ['rclone', startRcloneWebdav],
])('synchronising with %s', (_name, start) => {
  let share: WebdavShare;
  let proxy: WebdavProxy;
  let settings: WebdavTarget;
  let n = 0;
  let dir = '';
  const events: SyncProgress[] = [];
  const sync = (target = settings) => syncWebdav(target, (e) => events.push(e));
  const remoteText = (path: string) => rcloneCat(share, `${dir}/${path}`).toString('utf8');
  const remoteManifest = (domain: string) => JSON.parse(remoteText(`${domain}/manifest.json`)) as Record<string, any>;
  /** Requests of this case by "METHOD path below the directory", preflights apart. */
  const sent = () =>
    proxy.requests.filter((r) => r.method !== 'OPTIONS' && r.path.startsWith(`/${dir}`)).map((r) => `${r.method} ${r.path.slice(dir.length + 1) || '/'}`);
  /** Writes a file onto the share the way another client would. */
  const place = async (path: string, body: string) => {
    const auth = `Basic ${Buffer.from(`${share.username}:${share.password}`).toString('base64')}`;
    const parts = `${dir}/${path}`.split('/');
    for (let i = 1; i < parts.length; i += 1) await fetch(`${share.url}/${parts.slice(0, i).join('/')}/`, { method: 'MKCOL', headers: { Authorization: auth } });
    const put = await fetch(`${share.url}/${dir}/${path}`, { method: 'PUT', headers: { Authorization: auth }, body });
    expect(put.status).toBeLessThan(300);
  };

  beforeAll(async () => {
    share = await start();
    proxy = await startWebdavProxy(share.url);
  }, 60_000);
  afterAll(async () => {
    await proxy?.close();
    await share?.close();
  });
  beforeEach(async () => {
    // A directory of its own per case: the client remembers the folders it made.
    dir = `run-${(n += 1)}`;
    settings = { url: `${proxy.url}/`, username: share.username, password: share.password, directory: ` /${dir}/ ` };
    events.length = 0;
    proxy.clear();
    await emptyProfile();
  });
  afterEach(() => {
    webdavLimits.requestMs = webdavTimeoutMs;
    webdavLimits.bodyMs = webdavTimeoutMs;
  });

  it('fills an empty share: four folders and manifests, every medium, nothing local changed', { timeout: 60_000 }, async () => {
    await seedProfile();
    const before = await readLocal();
    const result = await sync();
    expect(await readLocal()).toEqual(before);
    expect(result).toMatchObject({ mergedRemote: false, projects: 2, assets: 1, imageLogs: 1, videoLogs: 1, files: 6, uploadedFiles: 6, uploadedBytes: mediaBytes });

    const listed = rcloneList(share, dir);
    expect(listed.filter((e) => e.IsDir).map((e) => e.Path).sort()).toEqual([...domains.flatMap((d) => [d, `${d}/files`])].sort());
    let manifestBytes = 0;
    for (const domain of domains) {
      const raw = remoteText(`${domain}/manifest.json`);
      manifestBytes += Buffer.byteLength(raw);
      const manifest = JSON.parse(raw);
      expect(Object.keys(manifest)).toEqual(['app', 'version', 'domain', 'exportedAt', 'data', 'files']);
      expect(raw).toBe(JSON.stringify(manifest, null, 2));
      expect(manifest).toMatchObject({ app: 'endless-board', version: 1, domain });
      expect(raw).not.toContain(share.password);
      expect(raw).not.toMatch(/apiKey|sk-/i);
    }
    expect(result.manifestBytes).toBe(manifestBytes);
    const canvas = remoteManifest('canvas');
    expect(canvas.data.projects.map((p: { id: string }) => p.id)).toEqual(['p1', 'p2']);
    expect(canvas.files).toEqual([
      { storageKey: 'image:p1', path: 'canvas/files/image_p1.png', mimeType: 'image/png', bytes: 3000 },
      { storageKey: 'video:p1', path: 'canvas/files/video_p1.mp4', mimeType: 'video/mp4', bytes: 70_000 },
      { storageKey: 'audio-reference:r1', path: 'canvas/files/audio-reference_r1.mp3', mimeType: 'audio/mpeg', bytes: 4000 },
    ]);
    const entries = domains.flatMap((d) => remoteManifest(d).files as { storageKey: string; path: string }[]);
    for (const [i, m] of profileMedia.entries()) {
      const entry = entries.find((f) => f.storageKey === m.key)!;
      expect(new Uint8Array(rcloneCat(share, `${dir}/${entry.path}`))).toEqual(sampleBytes(m.size, i));
    }
    expect(events.at(-1)).toEqual({ stage: '同步完成', status: 'success' });
    expect(events[0]).toEqual({ stage: '等待本地数据加载', status: 'active' });
    for (const domain of domains) {
      const own = events.filter((e) => e.domain === domain).map((e) => e.stage.replace(/ .*/, ''));
      expect(own.at(-1)).toBe('完成');
      expect(own).not.toContain('写入本地合并结果');
    }
  });

  it('lets a second installation pull everything, and then moves nothing that is the same', async () => {
    await seedProfile();
    const first = await readLocal();
    await sync();
    await emptyProfile();
    proxy.requests.length = 0;
    const pulled = await sync();
    expect(pulled).toMatchObject({ mergedRemote: true, projects: 2, assets: 1, imageLogs: 1, videoLogs: 1, uploadedFiles: 0 });
    const second = await readLocal();
    expect(second.projects).toEqual(first.projects);
    expect(second.assets.map((a) => [a.id, (a.data as { storageKey: string }).storageKey])).toEqual([['a1', 'image:a1']]);
    expect(second.imageLogs).toEqual(first.imageLogs);
    expect(second.videoLogs).toEqual(first.videoLogs);
    expect(second.blobs).toEqual(first.blobs);
    expect(sent().filter((r) => r.startsWith('GET') && r.includes('/files/'))).toHaveLength(profileMedia.length);

    // Unchanged: four manifests read and written, no media either way.
    proxy.requests.length = 0;
    await sync();
    expect(sent().filter((r) => !r.endsWith('manifest.json'))).toEqual([]);
    expect(sent().sort()).toEqual(domains.flatMap((d) => [`GET /${d}/manifest.json`, `PUT /${d}/manifest.json`]).sort());

    // Another size here: sent again over the remote file; the same size stays put.
    await putBlob('image:p1', sampleBytes(3333, 9), 'image/png');
    proxy.requests.length = 0;
    const resent = await sync();
    expect(resent).toMatchObject({ uploadedFiles: 1, uploadedBytes: 3333 });
    expect(sent().filter((r) => r.startsWith('PUT') && r.includes('/files/'))).toEqual(['PUT /canvas/files/image_p1.png']);
    expect(new Uint8Array(rcloneCat(share, `${dir}/canvas/files/image_p1.png`))).toEqual(sampleBytes(3333, 9));
  });

  it('merges item by item: the later edit wins, a tie keeps ours, a deleted item comes back, nothing is removed', async () => {
    await place(
      'canvas/manifest.json',
      JSON.stringify({
        app: 'endless-board',
        version: 7,
        domain: 'canvas',
        exportedAt: '',
        data: { projects: [project('newer-there', '2026-05-02T00:00:00Z', [], 'theirs'), project('tie', '2026-05-01T00:00:00Z', [], 'theirs'), project('gone-here', '2026-04-01T00:00:00Z'), project('older-there', '2026-01-01T00:00:00Z', [], 'theirs')] },
        files: 'not a list',
      }),
    );
    useCanvasStore.getState().replaceProjects([
      project('newer-there', '2026-05-01T00:00:00Z', [], 'ours'),
      project('tie', '2026-05-01T00:00:00.000Z', [], 'ours'),
      project('older-there', '2026-06-01T00:00:00Z', [], 'ours'),
      project('only-here', '2026-03-01T00:00:00Z', [], 'ours'),
    ]);
    await sync();
    const held = useCanvasStore.getState().projects.map((p) => `${p.id}:${p.title}`);
    expect(held).toEqual(['older-there:ours', 'newer-there:theirs', 'tie:ours', 'gone-here:gone-here', 'only-here:ours']);
    expect(remoteManifest('canvas').data.projects.map((p: { id: string }) => p.id)).toEqual(['older-there', 'newer-there', 'tie', 'gone-here', 'only-here']);
  });

  it.each([
    ['empty', ''],
    ['absent', null],
  ])('takes an %s manifest for a missing one and rewrites nothing local', async (_case, body) => {
    await seedProfile();
    if (body !== null) await place('assets/manifest.json', body);
    const before = await readLocal();
    await sync();
    expect(events.some((e) => e.domain === 'assets' && e.stage === '写入本地合并结果')).toBe(false);
    expect(await readLocal()).toEqual(before);
    expect(remoteManifest('assets').data.assets.map((a: { id: string }) => a.id)).toEqual(['a1']);
  });

  it.each([
    ['another app', JSON.stringify({ app: 'other-board', version: 1, domain: 'assets', data: { assets: [] }, files: [] })],
    ['another domain', JSON.stringify({ app: 'endless-board', version: 1, domain: 'canvas', data: { projects: [] }, files: [] })],
    ['text that is not JSON', '{"app": "endless-board", '],
    ['data without the list', JSON.stringify({ app: 'endless-board', version: 1, domain: 'assets', data: { projects: [] }, files: [] })],
  ])('fails only the domain whose manifest is %s, and the run with it', async (_case, body) => {
    await seedProfile();
    await place('assets/manifest.json', body);
    const before = await readLocal();
    const error = await webdavFailureOf(sync());
    expect(error.message).toBe(text('invalidManifest', { domain: 'assets' }));
    await new Promise<void>((resolve) => {
      const done = () => domains.filter((d) => d !== 'assets').every((d) => events.some((e) => e.domain === d && e.stage === '完成'));
      const wait = () => (done() ? resolve() : setTimeout(wait, 20));
      wait();
    });
    expect(events.find((e) => e.domain === 'assets' && e.status === 'exception')?.stage).toBe(error.message);
    expect(remoteText('assets/manifest.json')).toBe(body);
    expect(remoteManifest('canvas').data.projects).toHaveLength(2);
    expect(await readLocal()).toEqual(before);
    expect(events.some((e) => e.stage === '同步完成')).toBe(false);
  });

  it('reports a wrong password on the first folder as a login failure, and sends nothing more', async () => {
    await seedProfile();
    const error = await webdavFailureOf(sync({ ...settings, password: 'wrong' }));
    expect(error.message).toBe(text('authenticationFailed'));
    expect(new Set(sent())).toEqual(new Set([`MKCOL /`]));
  });

  it('keeps everything and the old manifest when a media upload gets 503, and completes next time', async () => {
    await seedProfile();
    await place('canvas/manifest.json', JSON.stringify({ app: 'endless-board', version: 1, domain: 'canvas', exportedAt: 'old', data: { projects: [] }, files: [] }));
    const old = remoteText('canvas/manifest.json');
    proxy.inject({ method: 'PUT', path: /\/canvas\/files\/video_p1/, nth: 1, fault: { kind: 'status', status: 503 } });
    const before = await readLocal();
    const error = await webdavFailureOf(sync());
    expect(error.message).toBe(text('responseFailed', { fallback: text('uploadFailed'), status: 503, detail: ' injected 503' }));
    expect(await readLocal()).toEqual(before);
    expect(remoteText('canvas/manifest.json')).toBe(old);
    await sync();
    expect(remoteManifest('canvas').files).toHaveLength(3);
    expect(rcloneCat(share, `${dir}/canvas/files/video_p1.mp4`)).toHaveLength(70_000);
  });

  it('leaves nothing half-written under a real name when an upload is cut mid-body', async () => {
    await seedProfile();
    proxy.inject({ method: 'PUT', path: /\/canvas\/files\/video_p1/, fault: { kind: 'cutRequest', afterBytes: 20_000 } });
    const error = await webdavFailureOf(sync());
    expect(error.message).toBe(text('connectionFailed'));
    // The cut file is absent or whole, never a 20 000-byte "video_p1.mp4".
    const files = rcloneList(share, `${dir}/canvas`).filter((e) => !e.IsDir);
    for (const file of files) expect(file.Path === 'files/video_p1.mp4' ? file.Size : 70_000).toBe(70_000);
    expect(existsSync(join(share.root, dir, 'canvas', 'manifest.json'))).toBe(false);
  });

  it('does not store a download that arrives short, and takes it whole the next time', async () => {
    await seedProfile();
    await sync();
    await emptyProfile();
    proxy.inject({ method: 'GET', path: /\/video-workbench\/files\//, nth: 1, fault: { kind: 'shorten', toBytes: 4000 } });
    await sync();
    expect(await getBlob('video:log1')).toBeUndefined();
    expect(remoteManifest('video-workbench').files).toEqual([{ storageKey: 'video:log1', path: 'video-workbench/files/video_log1.webm', mimeType: 'video/webm', bytes: 9000 }]);
    proxy.clear();
    await sync();
    expect((await getBlob('video:log1'))?.size).toBe(9000);
  });

  it('gives an untyped download the type its entry names', async () => {
    await place('assets/files/image_a1.png', 'not really png bytes');
    const bytes = Buffer.byteLength('not really png bytes');
    await place('assets/manifest.json', JSON.stringify({ app: 'endless-board', version: 1, domain: 'assets', exportedAt: '', data: { assets: [{ id: 'a1', kind: 'image', title: 'a', coverUrl: '', tags: [], source: '', data: { storageKey: 'image:a1' }, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z' }] }, files: [{ storageKey: 'image:a1', path: 'assets/files/image_a1.png', mimeType: 'image/x-test', bytes }] }));
    proxy.inject({ method: 'GET', path: /image_a1/, fault: { kind: 'untyped' } });
    await sync();
    const blob = await getBlob('image:a1');
    expect(blob?.size).toBe(bytes);
    expect(blob?.type).toBe('image/x-test');
  });

  it('reads and writes media only at "<domain>/files/<name>": a crafted path is not followed', async () => {
    const crafted = ['../outside.png', 'canvas/files/%2E%2E/x.png', 'canvas/files/a%2Fb.png', '/abs.png', 'assets/files/image_c1.png', 'canvas/files/../../x.png'];
    const projects = crafted.map((_p, i) => project(`c${i}`, '2026-01-01T00:00:00Z', [{ id: 'n', data: { storageKey: `image:c${i}` } }]));
    await place('canvas/manifest.json', JSON.stringify({ app: 'endless-board', version: 1, domain: 'canvas', exportedAt: '', data: { projects }, files: crafted.map((path, i) => ({ storageKey: `image:c${i}`, path, mimeType: 'image/png', bytes: 10 })) }));
    for (let i = 0; i < crafted.length; i += 1) await putBlob(`image:c${i}`, sampleBytes(10 + i, i), 'image/png');
    await sync();
    const written = sent().filter((r) => r.includes(' /canvas/') && (r.startsWith('PUT') || (r.startsWith('GET') && !r.endsWith('manifest.json'))));
    expect(written.sort()).toEqual([...crafted.map((_p, i) => `PUT /canvas/files/image_c${i}.png`), 'PUT /canvas/manifest.json'].sort());
    expect(rcloneList(share, '').filter((e) => !e.IsDir && !/^run-\d+x*\//.test(e.Path))).toEqual([]);
  });

  it('takes the status of a broken or huge multistatus and reads none of it', async () => {
    await place('canvas/keep.txt', 'x');
    for (const body of ['malformed', 'huge'] as const) {
      proxy.clear();
      proxy.inject({ method: 'PROPFIND', fault: { kind: 'multistatus', body } });
      dir = `${dir}x`;
      await place('canvas/keep.txt', 'x');
      settings = { ...settings, directory: dir };
      await seedProfile();
      await sync();
      expect(remoteManifest('canvas').files).toHaveLength(3);
    }
  });

  it.each([
    ['no answer in time', 'requestMs', { kind: 'holdHead', ms: 3000 } as const, 'requestTimeout'],
    ['a body that does not arrive in time', 'bodyMs', { kind: 'holdBody', ms: 3000 } as const, 'downloadTimeout'],
  ])('gives up on %s', async (_case, limit, fault, key) => {
    await seedProfile();
    await sync();
    (webdavLimits as Record<string, number>)[limit] = 400;
    proxy.inject({ method: 'GET', path: /\/assets\/manifest\.json$/, fault });
    const error = await webdavFailureOf(sync());
    expect(error.message).toBe(text(key));
  });

  it('keeps a studio log written while the run was under way, here and on the share', async () => {
    await seedProfile();
    await sync();
    let wrote: Promise<boolean> | undefined;
    await syncWebdav(settings, (e) => {
      if (e.domain === 'image-workbench' && e.stage === '写入本地合并结果') wrote = imageLogStore.put(log('meanwhile', 1_800_000_000_000) as never);
    });
    expect(await wrote).toBe(true);
    expect((await imageLogStore.getAll()).map((l) => l.id).sort()).toEqual(['il1', 'meanwhile']);
    expect(remoteManifest('image-workbench').data.logs.map((l: { id: string }) => l.id)).toEqual(['meanwhile', 'il1']);
  });

  it('keeps a project edited and one made while the run was under way, here and on the share', async () => {
    await seedProfile();
    await sync();
    await syncWebdav(settings, (e) => {
      if (e.domain !== 'canvas' || e.stage !== '写入本地合并结果') return;
      useCanvasStore.getState().renameProject('p2', 'renamed meanwhile');
      useCanvasStore.getState().createProject('made meanwhile');
    });
    const titles = useCanvasStore.getState().projects.map((p) => p.title);
    expect(titles).toEqual(expect.arrayContaining(['renamed meanwhile', 'made meanwhile', 'p1']));
    expect(remoteManifest('canvas').data.projects.map((p: { title: string }) => p.title)).toEqual(titles);
  });

  it('leaves a domain whose local list failed to load alone, with a text of its own', async () => {
    await seedProfile();
    await sync();
    useCanvasStore.setState({ loadFailed: true });
    try {
      proxy.requests.length = 0;
      const error = await webdavFailureOf(sync());
      expect(error.message).toBe(text('localLoadFailed', { domain: i18n.t('config.webdav.domains.canvas') }));
      await whenSyncSettled();
      expect(sent().filter((r) => r.includes(' /canvas/'))).toEqual([]);
    } finally {
      useCanvasStore.setState({ loadFailed: false });
    }
  });

  it('keeps media it pulled alive for the clean-up until the merge that refers to them is applied', async () => {
    await seedProfile();
    await sync();
    await emptyProfile();
    const heldAtApply: string[][] = [];
    await syncWebdav(settings, (e) => {
      if (e.domain === 'canvas' && e.stage === '写入本地合并结果') heldAtApply.push([...collectStorageKeys(pullRoots(), () => true)].sort());
    });
    expect(heldAtApply).toHaveLength(1);
    // Other domains pulling at the same moment hold theirs too.
    expect(heldAtApply[0]).toEqual(expect.arrayContaining(['audio-reference:r1', 'image:p1', 'video:p1']));
    expect(pullRoots()).toEqual([]);
  });
});
