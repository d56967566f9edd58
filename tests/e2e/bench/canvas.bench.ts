// Not a timed test: prints the page's figures for drag frames, wheel steps and autosaves.
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { createProject, waitForCanvas } from '../support/canvas';

const sizes = [100, 1000, 5000];
const frames = 40;

function grid(n: number) {
  const cols = 50;
  const kinds = ['text', 'image', 'text', 'audio', 'video'];
  const nodes = Array.from({ length: n }, (_, i) => ({
    id: `n${i}`,
    type: kinds[i % kinds.length],
    title: `Node ${i}`,
    position: { x: (i % cols) * 420, y: Math.floor(i / cols) * 320 },
    width: 340,
    height: 240,
    metadata: { content: kinds[i % kinds.length] === 'text' ? `Text ${i}` : '', status: 'idle' },
  }));
  // As many connections as nodes: a chain plus one link down a row.
  const connections = Array.from({ length: n }, (_, i) => ({
    id: `e${i}`,
    fromNodeId: `n${i}`,
    toNodeId: i % 2 === 0 ? `n${(i + 1) % n}` : `n${(i + cols) % n}`,
  }));
  return { nodes, connections };
}

// Runs in the page. Each step: a frame callback placed before the event, the event, and a task
// posted after the page's own frame callback; the span covers our frame work and React's render.
const measureScript = `
const [kind, steps] = args;
const stats = window.__velmoraE2E.canvasRenderStats;
const store = window.__velmoraE2E.canvasStore;
const surface = document.querySelector('[data-canvas-surface]');
const frame = document.querySelector('[data-node-id="n0"] [data-node-frame]');
const box = frame.getBoundingClientRect();
const sx = box.x + 40, sy = box.y + 40;
const nextTask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
let writes = 0;
const unsubscribe = store.subscribe((s, p) => { if (s.projects !== p.projects) writes += 1; });
if (kind === 'drag') {
  frame.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: sx, clientY: sy, button: 0, buttons: 1, pointerId: 1 }));
  await nextTask();
}
const times = [];
let stalls = 0;
const renders = [];
for (let i = 1; i <= steps; i += 1) {
  window.__benchSpan = 0;
  const mark = (r) => Object.assign(() => r(), { __bench: true });
  const started = new Promise((r) => requestAnimationFrame(mark(r)));
  const before = stats.nodeViews;
  if (kind === 'drag') {
    window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: sx + i * 6, clientY: sy + i * 3, buttons: 1, pointerId: 1 }));
  } else {
    const r = surface.getBoundingClientRect();
    surface.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: i % 2 ? 100 : -100, clientX: r.x + 400, clientY: r.y + 300 }));
  }
  let settled = false;
  const late = (ms) => new Promise((r) => setTimeout(() => { if (!settled) stalls += 1; r(); }, ms));
  await Promise.race([started.then(() => (settled = true)), late(250)]);
  settled = false;
  await Promise.race([new Promise((r) => requestAnimationFrame(mark(r))), late(250)]);
  settled = true;
  await nextTask();
  times.push(window.__benchSpan);
  renders.push(stats.nodeViews - before);
}
const dragWrites = writes;
let drop = 0;
if (kind === 'drag') {
  const t = performance.now();
  window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: sx + steps * 6, clientY: sy + steps * 3, pointerId: 1 }));
  await nextTask();
  drop = performance.now() - t;
}
unsubscribe();
const project = store.getState().projects.find((p) => p.nodes.length > 0 && p.id === location.pathname.split('/').pop());
const t = performance.now();
store.getState().updateProject(project.id, { nodes: [...project.nodes] });
const save = performance.now() - t;
times.sort((a, b) => a - b);
// performance.now() is coarse in the web view; the mean over many frames is the finer figure.
const med = times.reduce((a, b) => a + b, 0) / times.length;
const p95 = times[Math.floor(times.length * 0.95)];
const avgRenders = renders.reduce((a, b) => a + b, 0) / renders.length;
return { stalls, med, p95, avgRenders, dragWrites, drop, save, mounted: document.querySelectorAll('[data-node-id]').length };
`;

// Scripting of one step: the page's frame callbacks plus the render task they queue. A message
// posted before a callback runs before React's task; one posted from its handler runs after it.
const spanProbe = `
if (!window.__benchProbe) {
  window.__benchProbe = true;
  window.__benchSpan = 0;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((ts) => {
    if (cb.__bench) return cb(ts);
    let cbTime = 0;
    const c = new MessageChannel();
    c.port1.onmessage = () => {
      const ta = performance.now();
      const c2 = new MessageChannel();
      c2.port1.onmessage = () => { window.__benchSpan += cbTime + performance.now() - ta; };
      c2.port2.postMessage(0);
    };
    c.port2.postMessage(0);
    const t0 = performance.now();
    cb(ts);
    cbTime = performance.now() - t0;
  });
}
`;

let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch();
  await app.open('/canvas');
  await app.session.setTimeouts({ script: 300_000 });
});
afterAll(async () => app?.close());

it('prints canvas figures', async () => {
  const rows: string[] = [];
  for (const n of sizes) {
    const { nodes, connections } = grid(n);
    const id = await createProject(app, { title: `Bench ${n}`, nodes, connections, viewport: { x: 40, y: 40, k: 1 } });
    // In-page navigation: the store's write of thousands of nodes need not finish first.
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
    await waitForCanvas(app, id);
    await new Promise((r) => setTimeout(r, 1500));
    await app.session.execute(spanProbe);
    type Figures = { stalls: number; med: number; p95: number; avgRenders: number; dragWrites: number; drop: number; save: number; mounted: number };
    const drag = await app.session.evalAsync<Figures>(measureScript, ['drag', frames]);
    // Let the store's delayed write of the drop land before the wheel steps start.
    await new Promise((r) => setTimeout(r, 1500));
    const wheel = await app.session.evalAsync<Figures>(measureScript, ['wheel', frames]);
    console.log(n, 'nodes: steps that waited over 250 ms for a frame (drag, wheel):', drag.stalls, wheel.stalls);
    rows.push(
      [
        String(n).padStart(5),
        `${drag.mounted}`.padStart(7),
        `${drag.med.toFixed(2)} / ${drag.p95.toFixed(2)}`.padStart(14),
        drag.avgRenders.toFixed(1).padStart(8),
        String(drag.dragWrites).padStart(7),
        `${wheel.med.toFixed(2)} / ${wheel.p95.toFixed(2)}`.padStart(14),
        drag.drop.toFixed(2).padStart(8),
        drag.save.toFixed(2).padStart(8),
      ].join(' |'),
    );
  }
  console.log(
    [
      'nodes | mounted | drag ms mean/p95 | renders | writes | wheel ms mean/p95 | drop ms | save ms',
      ...rows,
      '(ms = page scripting per frame: frame callbacks plus the render task they queue; renders = node views rendered per drag frame;',
      ' writes = store changes during the drag; drop = release incl. settling and autosave; save = one updateProject of all nodes)',
    ].join('\n'),
  );
});
