import { execFileSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';
import { createProject } from './support/canvas';

// Top-level windows whose name is the product name, as the X server sees them.
function productWindows(): { width: number; height: number }[] {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const out: { width: number; height: number }[] = [];
  for (const line of tree.split('\n')) {
    // e.g.  0x1200003 "Velmora画布": ("com.tarnwick.velmora-canvas" "…")  1280x800+160+100  +160+100
    const m = /"Velmora画布": \(.*?\)\s+(\d+)x(\d+)\+/.exec(line);
    if (m) out.push({ width: Number(m[1]), height: Number(m[2]) });
  }
  return out;
}

describe('the window "main"', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('opens 1280 x 800 with the product title, renders the page and keeps its minimum size', async () => {
    const app = await AppDriver.launch({ signedIn: true });
    apps.push(app);
    expect(await app.text('[data-testid="product-name"]')).toBe('Velmora画布');
    expect(await app.session.title()).toBe('Velmora画布');
    expect(await app.session.execute('return location.origin')).toBe('velmora://localhost');

    const rect = await app.session.windowRect();
    expect([rect.width, rect.height]).toEqual([1280, 800]);
    expect(productWindows()).toContainEqual({ width: 1280, height: 800 });

    const shot = await app.screenshot('foundation-window');
    expect(existsSync(shot) && statSync(shot).size > 1000).toBe(true);

    const shrunk = await app.session.setWindowRect({ width: 500, height: 300 });
    expect(shrunk.width).toBeGreaterThanOrEqual(960);
    expect(shrunk.height).toBeGreaterThanOrEqual(600);
    await app.session.setWindowRect({ width: 1280, height: 800 });
  });

  it('serves the page document for client routes on reload', async () => {
    const app = apps[0];
    // A project that exists: the page sends an unknown one back to the list, at its own pace.
    const id = await createProject(app, { title: 'reload', nodes: [] });
    await app.open(`/canvas/${id}`);
    expect(await app.session.currentUrl()).toBe(`velmora://localhost/canvas/${id}`);
    await app.session.refresh();
    await app.waitForPage();
    expect(await app.session.currentUrl()).toBe(`velmora://localhost/canvas/${id}`);
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-canvas-surface]");'), { what: 'the canvas' });
    const type = await app.session.evalAsync<string>(
      `const r = await fetch('/assets/none.js'); return r.headers.get('content-type');`,
    );
    expect(type).toBe('text/html');
  });

  it('keeps localStorage and IndexedDB across a restart with the same profile', async () => {
    const home = makeProfile('persist');
    const first = await AppDriver.launch({ home });
    const stamp = `v-${Date.now()}`;
    await first.session.evalAsync(
      `localStorage.setItem('e2e-probe', args[0]);
       await new Promise((resolve, reject) => {
         const open = indexedDB.open('e2e-probe', 1);
         open.onupgradeneeded = () => open.result.createObjectStore('kv');
         open.onerror = () => reject(open.error);
         open.onsuccess = () => {
           const tx = open.result.transaction('kv', 'readwrite');
           tx.objectStore('kv').put(args[0], 'stamp');
           tx.oncomplete = () => { open.result.close(); resolve(null); };
           tx.onerror = () => reject(tx.error);
         };
       });`.replace(/args\[0\]/g, 'arguments[0]'),
      [stamp],
    );
    await first.close();

    const second = await AppDriver.launch({ home });
    apps.push(second);
    const back = await second.session.evalAsync<[string | null, string | null]>(
      `const idb = await new Promise((resolve, reject) => {
         const open = indexedDB.open('e2e-probe', 1);
         open.onupgradeneeded = () => open.result.createObjectStore('kv');
         open.onerror = () => reject(open.error);
         open.onsuccess = () => {
           const req = open.result.transaction('kv').objectStore('kv').get('stamp');
           req.onsuccess = () => resolve(req.result ?? null);
           req.onerror = () => reject(req.error);
         };
       });
       return [localStorage.getItem('e2e-probe'), idb];`,
    );
    expect(back).toEqual([stamp, stamp]);
  });

  it('runs two launches side by side as two processes', async () => {
    const [a, b] = await Promise.all([AppDriver.launch({ signedIn: true }), AppDriver.launch({ signedIn: true })]);
    apps.push(a, b);
    expect(await a.text('[data-testid="product-name"]')).toBe('Velmora画布');
    expect(await b.text('[data-testid="product-name"]')).toBe('Velmora画布');
    const pids = execFileSync('pgrep', ['-f', 'build/velmora-canvas'], { encoding: 'utf8' }).trim().split('\n');
    expect(pids.length).toBeGreaterThanOrEqual(2);
  });
});
