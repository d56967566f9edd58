// Not a timed test: prints what Image Studio's log list costs with 5 and with 500 stored logs of
// four distinct 512 x 512 pictures each: the way to the first screen of cards with their
// thumbnails drawn, how many thumbnails are decoded, and the object URLs and resident memory
// of the web process after scrolling the whole list and back.
import { afterAll, beforeAll, it } from 'vitest';

import { solidPng } from '../../server-kit/modules/ai-common';
import { AppDriver } from '../app';
import { statusMib, webProcessOf } from '../support/processes';

const rounds = Number(process.env.ROUNDS ?? 5);
const sizes = [5, 500];

let app: AppDriver;
let pid: number;

beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/');
  pid = webProcessOf(app.hostPid());
});
afterAll(async () => {
  await app?.close();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rssMib = () => statusMib(pid, 'VmRSS');

/** Clears both stores and writes `count` logs of four pictures each, every picture its own colour. */
async function seed(count: number) {
  await app.session.evalAsync(
    `const db = await new Promise((res, rej) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
     const tx = db.transaction(['image_files', 'image_generation_logs'], 'readwrite');
     tx.objectStore('image_files').clear(); tx.objectStore('image_generation_logs').clear();
     await new Promise((res) => (tx.oncomplete = res));
     window.__benchDb = db;
     return null;`,
  );
  const batch = 25;
  for (let start = 0; start < count; start += batch) {
    const logs = Array.from({ length: Math.min(batch, count - start) }, (_, j) => {
      const i = start + j;
      return Array.from({ length: 4 }, (_, k) => {
        const n = i * 4 + k;
        return solidPng(512, 512, [(n * 37) % 256, (n * 91) % 256, (n >> 8) * 29 % 256]).toString('base64');
      });
    });
    await app.session.evalAsync(
      `const [logs, start] = args;
       const db = window.__benchDb;
       const tx = db.transaction(['image_files', 'image_generation_logs'], 'readwrite');
       logs.forEach((pictures, j) => {
         const i = start + j;
         const images = pictures.map((b64, k) => {
           const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
           const key = 'image:bench' + i + '-' + k;
           tx.objectStore('image_files').put(new Blob([bytes], { type: 'image/png' }), key);
           return { id: 'g' + i + '-' + k, dataUrl: '', storageKey: key, durationMs: 1200, width: 512, height: 512, bytes: bytes.length, mimeType: 'image/png' };
         });
         const id = 'bench-log-' + i;
         tx.objectStore('image_generation_logs').put({
           id, createdAt: 1700000000000 + i, title: 'Bench ' + i, prompt: 'Bench ' + i, time: '2026/1/1 00:00:00', model: 'ch::gpt-image-2',
           config: { model: 'ch::gpt-image-2', imageModel: 'ch::gpt-image-2', quality: 'auto', size: '1:1', count: '4' },
           references: [], durationMs: 5000, successCount: 4, failCount: 0, imageCount: 4, size: '1:1', quality: 'auto', status: 'success', images, thumbnails: [],
         }, id);
       });
       await new Promise((res, rej) => { tx.oncomplete = res; tx.onerror = () => rej(tx.error); });
       return null;`,
      [logs, start],
    );
  }
}

/** From the navigation to the first screen of cards, every thumbnail of them drawn (ms). */
async function firstScreen(): Promise<number> {
  await app.session.evalAsync(`await window.__velmoraE2E.router.navigate('/'); return null;`);
  await app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('[data-testid="studio-page"]');`), { what: 'the studio left' });
  return app.session.evalAsync<number>(
    `const t0 = performance.now();
     await window.__velmoraE2E.router.navigate('/image');
     const onScreen = () => {
       const scroller = document.querySelector('[data-testid="log-scroller"]');
       if (!scroller) return null;
       const box = scroller.getBoundingClientRect();
       const cards = [...scroller.querySelectorAll('[data-testid="log-card"]')].filter((c) => { const r = c.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; });
       if (cards.length === 0) return null;
       const thumbs = cards.flatMap((c) => [...c.querySelectorAll('[data-testid="log-thumb"]')]);
       return thumbs.length === cards.length * 4 && thumbs.every((i) => i.complete && i.naturalWidth > 0) ? cards.length : null;
     };
     for (;;) {
       if (onScreen() !== null) return performance.now() - t0;
       await new Promise((r) => requestAnimationFrame(r));
     }`,
  );
}

const counts = () =>
  app.session.execute<{ cards: number; onScreen: number; decoded: number; urls: number }>(
    `const scroller = document.querySelector('[data-testid="log-scroller"]');
     const box = scroller.getBoundingClientRect();
     const cards = [...scroller.querySelectorAll('[data-testid="log-card"]')];
     const onScreen = cards.filter((c) => { const r = c.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; }).length;
     const decoded = [...scroller.querySelectorAll('[data-testid="log-thumb"]')].filter((i) => i.complete && i.naturalWidth > 0).length;
     return { cards: cards.length, onScreen, decoded, urls: window.__velmoraE2E.media.ImageStore.liveObjectUrls() };`,
  );

/** Scrolls the list to its end a screen at a time, then back to the top, letting cards draw on the way. */
async function scrollThrough() {
  for (;;) {
    const atEnd = await app.session.evalAsync<boolean>(
      `const scroller = document.querySelector('[data-testid="log-scroller"]');
       scroller.scrollTop += scroller.clientHeight;
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       return scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;`,
    );
    if (atEnd) break;
  }
  await app.session.execute(`document.querySelector('[data-testid="log-scroller"]').scrollTop = 0; return null;`);
}

it('prints the log list figures', async () => {
  const lines: string[] = [`Image Studio log list (${rounds} rounds, 4 pictures of 512 x 512 per log)`];
  const medians: number[] = [];
  for (const size of sizes) {
    await seed(size);
    const times: number[] = [];
    for (let r = 0; r < rounds; r++) times.push(await firstScreen());
    const first = await counts();
    const rssFirst = rssMib();
    await scrollThrough();
    // Back at the top: wait until the first screen's thumbnails are drawn again and the cards far below let theirs go.
    await app.session.waitFor(async () => {
      const c = await counts();
      return c.decoded <= (first.decoded || 1) * 2 && c.decoded >= first.onScreen * 4;
    }, { what: 'the list settled at its top', timeoutMs: 60_000 });
    const after = await counts();
    const rssAfter = rssMib();
    medians.push(median(times));
    lines.push(
      `${String(size).padStart(3)} logs: first screen of cards with thumbnails ${median(times).toFixed(0)} ms median (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)});` +
        ` ${first.onScreen} cards on screen, ${first.decoded} thumbnails decoded of ${size * 4}, ${first.urls} object URLs, web process ${rssFirst.toFixed(0)} MiB`,
      `          after scrolling to the end and back: ${after.decoded} thumbnails decoded, ${after.urls} object URLs (${(after.urls / Math.max(1, first.urls)).toFixed(2)}x), web process ${rssAfter.toFixed(0)} MiB (${(rssAfter / rssFirst).toFixed(2)}x)`,
    );
  }
  lines.push(`500 logs against 5: ${(medians[1] / medians[0]).toFixed(2)}x (target <= 1.5x); thumbnails decoded target: only the cards on or near the screen; URLs and memory after scrolling target <= 1.5x`);
  console.log(lines.join('\n'));
});
