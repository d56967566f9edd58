// Helpers shared by the canvas suite and the canvas benchmark.
import type { AppDriver } from '../app';
import { withPageReport } from './pageReport';

export interface NodeSpec {
  id: string;
  type: string;
  x: number;
  y: number;
  width?: number;
  height?: number;
  title?: string;
  metadata?: Record<string, unknown>;
}

export const node = (s: NodeSpec) => ({
  id: s.id,
  type: s.type,
  title: s.title ?? s.id,
  position: { x: s.x, y: s.y },
  width: s.width ?? 340,
  height: s.height ?? 240,
  metadata: s.metadata ?? {},
});

/** Creates a project through the page's store and waits until the store has written it. */
export async function createProject(app: AppDriver, project: { title: string; nodes: unknown[]; connections?: unknown[]; viewport?: unknown }): Promise<string> {
  return app.session.evalAsync<string>(
    `const [p] = args;
     const store = window.__velmoraE2E.canvasStore;
     await new Promise((r) => { if (store.getState().hydrated) return r(); const off = store.subscribe((s) => { if (s.hydrated) { off(); r(); } }); });
     const id = store.getState().createProject(p.title);
     store.getState().updateProject(id, { nodes: p.nodes, connections: p.connections ?? [], viewport: p.viewport ?? { x: 0, y: 0, k: 1 } });
     // Written before the caller navigates: a full load reads the project back from IndexedDB.
     await window.__velmoraE2E.canvasStoreStorage.flush();
     return id;`,
    [project],
  );
}

/**
 * Keeps the canvas's side panel closed in this profile, for suites whose screen points assume the
 * canvas fills the window: through the panel's store once it has loaded, else its stored flag.
 */
export async function withoutSidePanel(app: AppDriver) {
  await app.session.execute(
    `const store = window.__velmoraE2E?.sidePanelStore;
     if (store) store.getState().closePanel();
     else localStorage.setItem('canvas-side-panel-open', '0');
     return true;`,
  );
}

/** Opens a canvas route and waits for the project to be shown. */
export async function openCanvas(app: AppDriver, id: string) {
  await app.open(`/canvas/${id}`);
  await waitForCanvas(app, id);
}

export async function waitForCanvas(app: AppDriver, id: string) {
  const opened = app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-canvas-page="' + arguments[0] + '"]');`, [id]), {
    what: `canvas ${id} to open`,
    // The first opening loads and compiles the canvas chunk: on two busy cores beside another
    // window that has taken longer than the usual bound.
    timeoutMs: 120_000,
  });
  await withPageReport(app, `canvas-not-open-${id}`, opened);
}

export interface PageNode {
  id: string;
  position: { x: number; y: number };
  metadata: Record<string, unknown>;
}

/** A node as the page api holds it, with its type, title and box. */
export type PageNodeBox = PageNode & { type: string; title: string; width: number; height: number };

export const pageState = <T>(app: AppDriver, expr: string) =>
  app.session.execute<T>(`const api = window.__velmoraE2E.canvasPage.current; return ${expr};`);

export async function storedNodes(app: AppDriver, id: string): Promise<PageNode[]> {
  return app.session.execute<PageNode[]>(`return window.__velmoraE2E.canvasStore.getState().projects.find((p) => p.id === arguments[0]).nodes;`, [id]);
}

export async function rectOf(app: AppDriver, css: string) {
  return app.session.execute<{ x: number; y: number; width: number; height: number }>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`,
    [css],
  );
}

const pointer = (actions: unknown[]) => ({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions });
const at = (x: number, y: number, duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration });

/** A left-button drag in steps, so that the page sees several moves. */
export async function dragBy(app: AppDriver, from: { x: number; y: number }, dx: number, dy: number, steps = 8, button = 0) {
  const moves = Array.from({ length: steps }, (_, i) => at(from.x + (dx * (i + 1)) / steps, from.y + (dy * (i + 1)) / steps, 16));
  await app.session.performActions([
    pointer([at(from.x, from.y), { type: 'pointerDown', button }, ...moves, { type: 'pause', duration: 50 }, { type: 'pointerUp', button }]),
  ]);
}

export async function dragTo(app: AppDriver, points: Array<{ x: number; y: number }>) {
  const [first, ...rest] = points;
  await app.session.performActions([
    pointer([at(first.x, first.y), { type: 'pause', duration: 50 }, { type: 'pointerDown', button: 0 }, ...rest.map((p) => at(p.x, p.y, 40)), { type: 'pause', duration: 50 }, { type: 'pointerUp', button: 0 }]),
  ]);
}

export async function hover(app: AppDriver, p: { x: number; y: number }) {
  await app.session.performActions([pointer([at(p.x, p.y), { type: 'pause', duration: 80 }])]);
}

/** A real double click with the left button at a viewport point. */
export async function doubleClick(app: AppDriver, p: { x: number; y: number }) {
  const click = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
  await app.session.performActions([pointer([at(p.x, p.y), { type: 'pause', duration: 50 }, ...click, { type: 'pause', duration: 60 }, ...click])]);
}

/**
 * Makes a gesture until `done` holds, at most three times. It is made again only once the last
 * one has had time to show its effect: one that reported a failure may still have landed.
 */
export async function gestureUntil(app: AppDriver, gesture: () => Promise<unknown>, done: () => Promise<boolean>, what: string) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await gesture().catch(() => undefined);
    const ok = await app.session.waitFor(async () => ((await done()) ? true : undefined), { what, timeoutMs: 3000 }).catch(() => false);
    if (ok) return;
  }
  throw new Error(`the gesture never led to ${what}`);
}

/**
 * Double-clicks until `done` holds. A loaded machine can stretch the two clicks past the system's
 * double-click time, so a gesture that did not register is tried again.
 */
export const doubleClickUntil = (app: AppDriver, p: { x: number; y: number }, done: () => Promise<boolean>, what: string) =>
  gestureUntil(app, () => doubleClick(app, p), done, what);

/**
 * Sends the double-click event to the middle of an element, as the view's own handler receives
 * it. A double click made through the driver is two single clicks on a loaded machine: the driver
 * makes the second press only once the page has handled the first click (a selection, the node
 * toolbar hidden at the press and shown again at the release, a node's panel), which can take
 * longer than the double-click time. A user's own clicks carry the X server's times instead.
 */
export async function doubleClickEvent(app: AppDriver, css: string) {
  await app.session.execute(
    `const el = document.querySelector(arguments[0]); const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true, detail: 2, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
     return true;`,
    [css],
  );
}

/** Opens a text node's editor through its double-click event (see `doubleClickEvent`). */
export async function openTextEditor(app: AppDriver, id: string) {
  await doubleClickEvent(app, `[data-node-id="${id}"] [data-node-frame]`);
  await app.session.waitFor(() => app.session.execute<boolean>(`return document.activeElement?.matches('[data-node-id="' + arguments[0] + '"] textarea') ?? false`, [id]), {
    what: `the text editor of ${id}`,
  });
}

/** A real press and release of the left button at a viewport point. */
export async function clickAt(app: AppDriver, x: number, y: number) {
  await app.session.performActions([pointer([at(x, y), { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 30 }, { type: 'pointerUp', button: 0 }])]);
  await nextFrames(app);
}

export const centreOf = (r: { x: number; y: number; width: number; height: number }) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

/** Types text into whatever has the focus, one key at a time. */
export async function typeText(app: AppDriver, text: string) {
  await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }]);
}

/** Presses a key chord, e.g. ['\uE009', 'z'] for Ctrl+Z. */
export async function chord(app: AppDriver, keys: string[]) {
  await app.session.performActions([
    { type: 'key', id: 'keyboard', actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))] },
  ]);
}

export const Keys = { Ctrl: '\uE009', Shift: '\uE008' };

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Two animation frames of the page and a task after them: what it handled before, and what that
 * scheduled for the next frame, has been rendered.
 */
export async function nextFrames(app: AppDriver) {
  await app.session.evalAsync(
    `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     await new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => { c.port1.close(); r(); }; c.port2.postMessage(0); });
     return true;`,
  );
}

/**
 * Waits until no animation or transition of a finite length runs in the page (a menu grown in,
 * a dialog's zoom, a theme's colours), two frames in a row.
 */
export async function motionEnded(app: AppDriver, what = 'the page to stand still') {
  await app.session.waitFor(
    () =>
      app.session.evalAsync<boolean>(
        `const moving = () => document.getAnimations().filter((a) => a.playState === 'running' && a.effect && a.effect.getComputedTiming().endTime !== Infinity);
         const frame = () => new Promise((r) => requestAnimationFrame(r));
         for (let still = 0; still < 2; ) {
           const running = moving();
           if (running.length) { await Promise.all(running.map((a) => a.finished.catch(() => undefined))); still = 0; }
           else still += 1;
           await frame();
         }
         return true;`,
      ),
    { what, timeoutMs: 30_000 },
  );
}

/**
 * Waits until the window's picture stands still: two screenshots in a row alike (a caret or a
 * spinner may keep it from ever standing still; the last shot is taken as it is then).
 */
export async function pictureSettled(app: AppDriver, tries = 20) {
  let last = await app.session.screenshot();
  for (let i = 0; i < tries; i += 1) {
    await nextFrames(app);
    const next = await app.session.screenshot();
    if (next.equals(last)) return;
    last = next;
  }
}

/** The element's box once it stands still over two frames (a popover or dialog grown in). */
export async function stillRect(app: AppDriver, css: string): Promise<{ x: number; y: number; width: number; height: number }> {
  return (await app.session.waitFor(
    () =>
      app.session.evalAsync<{ x: number; y: number; width: number; height: number } | null>(
        `const box = () => { const el = document.querySelector(args[0]); if (!el) return null; const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
         const frame = () => new Promise((r) => requestAnimationFrame(r));
         let last = box();
         for (let i = 0; i < 120 && last; i += 1) {
           await frame(); await frame();
           const next = box();
           if (next && JSON.stringify(next) === JSON.stringify(last)) return next;
           last = next;
         }
         return null;`,
        [css],
      ),
    { what: `${css} to stand still` },
  ))!;
}

/**
 * Starts noting the presses, releases, cancels and focus losses the page sees, with what each hit,
 * so a gesture that did nothing can say what the page was given.
 */
export async function notePointer(app: AppDriver) {
  await app.session.execute(
    `window.__e2ePointerSeen = [];
     const name = (n) => n && n.tagName ? n.tagName.toLowerCase() + (n.dataset && n.dataset.nodeId ? '[' + n.dataset.nodeId + ']' : '') + (typeof n.className === 'string' && n.className ? '.' + n.className.trim().split(/\\s+/).slice(0, 2).join('.') : '') : String(n);
     const note = (e) => {
       const seen = window.__e2ePointerSeen;
       if (seen.length < 40) seen.push(e.type + ' ' + name(e.target) + (e.clientX === undefined ? '' : ' @' + Math.round(e.clientX) + ',' + Math.round(e.clientY)));
     };
     if (!window.__e2ePointerNoting) for (const type of ['pointerdown', 'pointerup', 'pointercancel', 'dragstart', 'blur']) window.addEventListener(type, note, true);
     window.__e2ePointerNoting = true;
     return true;`,
  );
}

/** What `notePointer` noted since it was last called. */
export const pointerNoted = (app: AppDriver) => app.session.execute<string[]>('return window.__e2ePointerSeen || [];');

/** The text stored under `key` in the page's IndexedDB "app_state" store (what a restart reads), or null. */
export async function storedAppState(app: AppDriver, key: string): Promise<string | null> {
  return app.session.evalAsync<string | null>(
    `const db = await new Promise((resolve, reject) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
     try {
       const value = await new Promise((resolve, reject) => { const r = db.transaction('app_state').objectStore('app_state').get(args[0]); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
       return value === undefined ? null : typeof value === 'string' ? value : JSON.stringify(value);
     } finally { db.close(); }`,
    [key],
  );
}

/** Waits until the canvas store's pending write has been committed to IndexedDB. */
export async function flushSaves(app: AppDriver) {
  await app.session.evalAsync('await window.__velmoraE2E.canvasStoreStorage.flush(); return true;');
}

/**
 * Uses the signed-in account's channel (the kit's gateway) for every kind and keeps runs small:
 * one image per run unless a node says otherwise.
 */
export async function useAccountChannel(app: AppDriver, gateway: string) {
  await app.session.evalAsync(
    `const [gateway] = args;
     const store = window.__velmoraE2E.aiConfigStore;
     const channel = store.getState().config.channels.find((c) => c.baseUrl === gateway && c.models.length > 0);
     if (!channel) throw new Error('no account channel on ' + gateway + ': ' + JSON.stringify(store.getState().config.channels));
     const ref = (name) => channel.id + '::' + name;
     store.setState((s) => ({ config: { ...s.config, model: ref('gpt-image-2'), imageModel: ref('gpt-image-2'), textModel: ref('gpt-5.5'),
       videoModel: ref('seedance-2.0'), audioModel: ref('gpt-4o-mini-tts'), canvasImageCount: '1', size: '1:1', quality: 'auto' } }));`,
    [gateway],
  );
}
