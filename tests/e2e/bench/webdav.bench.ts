// Not a timed test: prints how long a first WebDAV sync of 200 media (about 100 MiB) takes in
// the window against the local Apache, beside rclone copying the same files from disk; which
// requests a second sync with nothing changed sends (in the same page and after a restart);
// and the web process's peak memory above idle for the first sync and a second profile's pull.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';

import { rcloneCopy, startApacheWebdav, type WebdavShare } from '../../server-kit/webdav';
import { AppDriver, makeProfile } from '../app';
import { statusMib, webProcessOf } from '../support/processes';

const MIB = 1024 ** 2;
const KIB = 1024;
const mediaCount = 200;
const videoBytes = 20 * MIB;

/**
 * Sizes of 50 KiB to 1 MiB in a shuffled order, more of them small than large (as pictures and
 * clips are), so that with the video they make about 100 MiB.
 */
const smallSizes = Array.from({ length: mediaCount - 1 }, (_v, i) => Math.round(50 * KIB + (((i * 7919) % (mediaCount - 1)) / (mediaCount - 2)) ** 1.7 * (1024 - 50) * KIB));
const media = [
  { key: 'video:bench-main', type: 'video/mp4', size: videoBytes },
  ...smallSizes.map((size, i) => (i % 3 === 0 ? { key: `audio:bench-${i}`, type: 'audio/mpeg', size } : { key: `image:bench-${i}`, type: 'image/png', size })),
];

let apache: WebdavShare;
let app: AppDriver;
const home = makeProfile('webdav-bench');

const median = (values: number[]) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)]!;
const apacheLog = () => join(apache.root, '..', 'access.log');

beforeAll(async () => {
  apache = await startApacheWebdav();
  app = await AppDriver.launch({ home, signedIn: true });
  await app.open('/');
}, 120_000);
afterAll(async () => {
  await app?.close();
  await apache?.close();
});

async function openTab(a: AppDriver) {
  await a.session.execute(`window.__velmoraE2E.aiConfigStore.getState().openConfigDialog(false, 'webdav'); return true;`);
  // A fresh profile loads and compiles the dialog's and the sync's chunks first.
  await a.session.waitFor(() => a.session.execute<boolean>('return !!window.__velmoraE2E.webdavSync;'), { what: 'the sync code', timeoutMs: 90_000 });
}

async function configure(a: AppDriver, directory: string) {
  await a.session.execute(
    `const s = window.__velmoraE2E.aiConfigStore.getState();
     for (const [k, v] of Object.entries(arguments[0])) s.updateWebdavConfig(k, v); return true;`,
    [{ url: apache.url, username: apache.username, password: apache.password, directory }],
  );
}

/** One sync through the page's own code; its wall time in ms and its result. */
const syncOnce = (a: AppDriver) =>
  a.session.evalAsync<{ ms: number; result: Record<string, number> }>(
    `const settings = await window.__velmoraE2E.aiConfigStore.readyWebdav();
     const t0 = performance.now();
     const result = await window.__velmoraE2E.webdavSync.syncWebdav(settings);
     return { ms: performance.now() - t0, result };`,
  );

async function peakOf(a: AppDriver, work: () => Promise<unknown>) {
  const pid = webProcessOf(a.hostPid());
  const idle = statusMib(pid, 'VmRSS');
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
  await work();
  return { idle, peak: statusMib(pid, 'VmHWM') };
}

const requestsBy = (lines: string[]) => {
  const counts = new Map<string, number>();
  for (const line of lines) {
    const [method, path] = line.split(' ');
    if (method === 'OPTIONS') continue;
    const shape = `${method} ${path!.replace(/\/files\/[^/]+$/, '/files/<file>')}`;
    counts.set(shape, (counts.get(shape) ?? 0) + 1);
  }
  return [...counts].sort().map(([k, n]) => `  ${n}\t${k}`).join('\n');
};

it('syncs 200 media of about 100 MiB and prints the figures', async () => {
  await app.session.setTimeouts({ script: 900_000 });
  const totalBytes = media.reduce((s, m) => s + m.size, 0);
  // The same files on disk for rclone, and in the profile's stores.
  const disk = mkdtempSync(join(tmpdir(), 'velmora-webdav-bench-'));
  mkdirSync(join(disk, 'files'));
  for (const [i, m] of media.entries()) {
    const bytes = Buffer.alloc(m.size);
    for (let at = 0; at < m.size; at += 4) bytes.writeUInt32LE((i * 2654435761 + at) >>> 0, Math.min(at, m.size - 4));
    writeFileSync(join(disk, 'files', `${m.key.replace(':', '_')}.bin`), bytes);
  }
  for (let start = 0; start < media.length; start += 20) {
    await app.session.evalAsync(
      `const [items] = args; const m = window.__velmoraE2E.media;
       for (const [i, it] of items) {
         const bytes = new Uint8Array(it.size); const view = new DataView(bytes.buffer);
         for (let at = 0; at + 4 <= it.size; at += 4) view.setUint32(at, (i * 2654435761 + at) >>> 0, true);
         const blob = new Blob([bytes], { type: it.type });
         if (it.key.startsWith('image:')) await m.ImageStore.setImageBlob(it.key, blob); else await m.MediaStore.setMediaBlob(it.key, blob);
       }
       return true;`,
      [[...media.entries()].slice(start, start + 20)],
    );
  }
  await app.session.evalAsync(
    `const [keys] = args; const m = window.__velmoraE2E.media;
     for (let i = 0; i < 200 && !(m.AssetStore.getState().hydrated && m.CanvasStore.getState().hydrated); i++) await new Promise((r) => setTimeout(r, 25));
     const store = m.CanvasStore.getState();
     const inProjects = keys.slice(0, 160), inAssets = keys.slice(160);
     for (let p = 0; p < 4; p += 1) {
       const id = store.createProject('bench ' + p);
       store.updateProject(id, { nodes: inProjects.slice(p * 40, p * 40 + 40).map((key, i) => ({ id: 'n' + i, type: key.startsWith('image:') ? 'image' : 'video', title: key, position: { x: i * 400, y: 0 }, width: 340, height: 240, metadata: { content: '', storageKey: key } })) });
     }
     const now = new Date().toISOString();
     m.AssetStore.getState().replaceAssets(inAssets.map((key, i) => ({ id: 'bench-asset-' + i, kind: key.startsWith('image:') ? 'image' : 'video', title: key, coverUrl: '', tags: [], source: 'Canvas', data: { storageKey: key, dataUrl: '' }, createdAt: now, updatedAt: now })));
     await window.__velmoraE2E.canvasStoreStorage.flush();
     return true;`,
    [media.map((m) => m.key)],
  );
  await openTab(app);

  const syncTimes: number[] = [];
  const rcloneTimes: number[] = [];
  let firstPeak = { idle: 0, peak: 0 };
  for (let round = 0; round < 3; round += 1) {
    const t0 = performance.now();
    rcloneCopy(apache, join(disk, 'files'), `rclone-${round}/files`, 3);
    rcloneTimes.push(performance.now() - t0);
    await configure(app, `sync-${round}`);
    let ms = 0;
    const measured = await peakOf(app, async () => {
      ms = (await syncOnce(app)).ms;
    });
    if (round === 0) firstPeak = measured;
    syncTimes.push(ms);
  }

  const s = (ms: number) => (ms / 1000).toFixed(2);
  console.log(`\n${media.length} media, ${(totalBytes / MIB).toFixed(1)} MiB (largest ${videoBytes / MIB} MiB), Apache on loopback.`);
  console.log(`first sync, s:        ${syncTimes.map(s).join(' ')}  median ${s(median(syncTimes))}`);
  console.log(`rclone copy --transfers 3, s: ${rcloneTimes.map(s).join(' ')}  median ${s(median(rcloneTimes))}`);
  console.log(`ratio sync / rclone: ${(median(syncTimes) / median(rcloneTimes)).toFixed(2)} (target ≤ 1.5)`);
  console.log(`web process, MiB: first sync idle ${firstPeak.idle.toFixed(0)} peak ${firstPeak.peak.toFixed(0)} above ${(firstPeak.peak - firstPeak.idle).toFixed(1)} (target under ${(1.5 * videoBytes / MIB).toFixed(0)})`);

  // Nothing changed: the same page, then after a restart.
  writeFileSync(apacheLog(), '');
  await syncOnce(app);
  const samePage = apache.requests();
  console.log(`second sync, same page: ${samePage.filter((l) => !l.startsWith('OPTIONS')).length} requests (target 8: four manifest GETs and PUTs)\n${requestsBy(samePage)}`);
  await app.close();
  app = await AppDriver.launch({ home, signedIn: true });
  await app.session.setTimeouts({ script: 900_000 });
  await app.open('/');
  await openTab(app);
  writeFileSync(apacheLog(), '');
  await syncOnce(app);
  const restarted = apache.requests();
  console.log(`second sync after a restart: ${restarted.filter((l) => !l.startsWith('OPTIONS')).length} requests\n${requestsBy(restarted)}`);

  // A second profile pulls everything.
  const second = await AppDriver.launch({ home: makeProfile('webdav-bench-b'), signedIn: true });
  try {
    await second.session.setTimeouts({ script: 900_000 });
    await second.open('/');
    await openTab(second);
    await configure(second, 'sync-0');
    writeFileSync(apacheLog(), '');
    let pullMs = 0;
    let pulled: Record<string, number> = {};
    const pullPeak = await peakOf(second, async () => {
      ({ ms: pullMs, result: pulled } = await syncOnce(second));
    });
    const stored = await second.session.evalAsync<number>(
      `const m = window.__velmoraE2E.media; return (await m.storedKeys('image')).length + (await m.storedKeys('media')).length;`,
    );
    console.log(
      `second profile's pull: ${s(pullMs)} s, ${pulled.projects} projects, ${pulled.assets} assets, ${stored} media stored; web process idle ${pullPeak.idle.toFixed(0)} peak ${pullPeak.peak.toFixed(0)} above ${(pullPeak.peak - pullPeak.idle).toFixed(1)} MiB (target under ${(1.5 * videoBytes / MIB).toFixed(0)})`,
    );
    // Large files come in ranges (206); a preflight would show as OPTIONS.
    const pullRequests = apache.requests();
    const count = (test: (l: string) => boolean) => pullRequests.filter(test).length;
    console.log(`pull requests: ${count((l) => l.startsWith('GET ') && l.endsWith(' 200'))} GET whole, ${count((l) => l.startsWith('GET ') && l.endsWith(' 206'))} GET ranged, ${count((l) => l.startsWith('OPTIONS '))} OPTIONS`);
  } finally {
    await second.close();
  }
}, 1_800_000);
