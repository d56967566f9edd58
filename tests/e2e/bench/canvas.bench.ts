// Not a timed test: prints the page's figures for drag frames, wheel steps and autosaves.
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { createProject, waitForCanvas } from '../support/canvas';
import { grid, pacedFrames } from './canvasKit';
import { spanProbe, typingScript } from './typing';

// SIZES=1000,5000 scripts/bench-canvas runs only those sizes.
const sizes = process.env.SIZES ? process.env.SIZES.split(',').map(Number) : [100, 1000, 5000];
const frames = 40;

// Runs in the page. Each step: a frame callback placed before the event, the event, and a task
// posted after the page's own frame callback. Two figures per step:
// - script: the event's handlers, the page's frame callbacks, and the page's render, commit and
//   effects (timed inside the page by its render counters);
// - whole: script plus the style and layout that work leaves, forced and timed right after each
//   piece (paint and compositing are not in it).

const measureScript = pacedFrames + `
const [kind, steps, writeDuringDrag] = args;
const stats = window.__velmoraE2E.canvasRenderStats;
const store = window.__velmoraE2E.canvasStore;
const probe = window.__benchProbe;
const surface = document.querySelector('[data-canvas-surface]');
const frame = document.querySelector('[data-node-id="n0"] [data-node-frame]');
const box = kind === 'pan' ? surface.getBoundingClientRect() : frame.getBoundingClientRect();
const sx = box.x + (kind === 'pan' ? 300 : 40), sy = box.y + (kind === 'pan' ? 200 : 40);
const nextTask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
const mark = (r) => Object.assign((ts) => r(ts), { __bench: true });
const projectId = location.pathname.split('/').pop();
let writes = 0;
const unsubscribe = store.subscribe((s, p) => { if (s.projects !== p.projects) writes += 1; });
// pan: the middle button held on the canvas moves the view.
const buttons = kind === 'pan' ? 4 : 1;
if (kind === 'drag' || kind === 'pan') {
  (kind === 'pan' ? surface : frame).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: sx, clientY: sy, button: kind === 'pan' ? 1 : 0, buttons, pointerId: 1 }));
  await nextTask();
  await new Promise((r) => requestAnimationFrame(mark(r)));
  await nextTask();
}
const before = writes;
const script = [], whole = [], renders = [], parts = [];
const pagesBefore = stats.pages, pathsBefore = stats.connectionPaths;
let stalls = 0;
const forceLayout = () => { const t = performance.now(); void document.documentElement.getBoundingClientRect(); void surface.offsetWidth; return performance.now() - t; };
for (let i = 1; i <= steps; i += 1) {
  probe.script = 0; probe.layout = 0;
  const started = new Promise((r) => requestAnimationFrame(mark(r)));
  const viewsBefore = stats.nodeViews;
  const pageBefore = stats.pageMs;
  const t0 = performance.now();
  if (kind !== 'wheel') {
    window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: sx + i * 6, clientY: sy + i * 3, buttons, pointerId: 1 }));
  } else {
    const r = surface.getBoundingClientRect();
    surface.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: i % 2 ? 100 : -100, clientX: r.x + 400, clientY: r.y + 300 }));
  }
  const handlers = performance.now() - t0;
  const handlerLayout = forceLayout();
  let settled = false;
  const late = (ms) => new Promise((r) => setTimeout(() => { if (!settled) stalls += 1; r(); }, ms));
  await Promise.race([started.then(() => (settled = true)), late(250)]);
  settled = false;
  await Promise.race([new Promise((r) => requestAnimationFrame(mark(r))), late(250)]);
  settled = true;
  await nextTask();
  const page = stats.pageMs - pageBefore;
  script.push(handlers + probe.script + page);
  parts.push([handlers, probe.script, page, stats.nodeViews - viewsBefore]);
  whole.push(handlers + handlerLayout + probe.script + page + probe.layout);
  renders.push(stats.nodeViews - viewsBefore);
}
const stepWrites = writes - before;
const pageRenders = (stats.pages - pagesBefore) / steps, pathRenders = (stats.connectionPaths - pathsBefore) / steps;
// Paced: one more event at the start of each frame, as a pointer or wheel stream arrives, and
// the time between frames (everything: scripting, tasks, style, layout, paint). A store change
// just before it makes the store's delayed write fall due in the middle of it.
if (writeDuringDrag) store.getState().updateProject(projectId, { title: 'Bench ' + Date.now() });
const gaps = await paced(steps, mark, (i) => {
  if (kind !== 'wheel') {
    const j = steps + i;
    window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: sx + j * 6, clientY: sy + j * 3, buttons, pointerId: 1 }));
  } else {
    const r = surface.getBoundingClientRect();
    surface.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: i % 2 ? 100 : -100, clientX: r.x + 400, clientY: r.y + 300 }));
  }
});
const gapMax = Math.max(...gaps);
let drop = 0, dropPage = 0;
if (kind === 'pan') window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: sx, clientY: sy, button: 1, pointerId: 1 }));
if (kind === 'drag') {
  const pageBefore = stats.pageMs;
  const t = performance.now();
  window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: sx + 2 * steps * 6, clientY: sy + 2 * steps * 3, pointerId: 1 }));
  await nextTask();
  await nextTask();
  drop = performance.now() - t;
  dropPage = stats.pageMs - pageBefore;
}
// Wheel steps may commit their view after a quiet spell; let that land before the next run.
await new Promise((r) => setTimeout(r, 400));
unsubscribe();
const project = store.getState().projects.find((p) => p.id === projectId);
let t = performance.now();
store.getState().updateProject(project.id, { nodes: [...project.nodes] });
const save = performance.now() - t;
// What the store's delayed write does on this thread: serialise every project.
t = performance.now();
JSON.stringify({ state: { projects: store.getState().projects }, version: 0 });
const serialise = performance.now() - t;
// performance.now() is coarse in the web view; the mean over many frames is the finer figure.
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
return { stalls, frame: mean(gaps), frameMedian: median(gaps), script: mean(script), scriptP95: p95(script), whole: mean(whole), wholeP95: p95(whole), avgRenders: mean(renders), stepWrites, gapMax, drop, dropPage, save, serialise, mounted: document.querySelectorAll('[data-node-id]').length, pageRenders, pathRenders, parts };
`;

// The platform's own pace in this window: the app hidden, one box moved a little each frame.
const bareScript = pacedFrames + `
const [steps] = args;
const root = document.getElementById('root');
root.style.display = 'none';
const box = document.createElement('div');
box.style.cssText = 'position:fixed;left:100px;top:100px;width:340px;height:240px;background:#2a2a2a;border:1px solid #444;border-radius:12px';
document.body.appendChild(box);
const gaps = await paced(steps, (r) => r, (i) => {
  box.style.transform = 'translate(' + i * 6 + 'px,' + i * 3 + 'px)';
});
box.remove();
root.style.display = '';
const sorted = [...gaps].sort((a, b) => a - b);
return { mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, median: sorted[Math.floor(sorted.length / 2)] };
`;

let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/canvas');
  await app.session.setTimeouts({ script: 300_000 });
  // The figures below are of the bare canvas; the side panel's run opens it itself.
  await setSidePanel(false);
});

/** Through the panel's store once the canvas chunk has loaded it; before that, its stored flag. */
async function setSidePanel(open: boolean) {
  await app.session.execute(
    `const s = window.__velmoraE2E?.sidePanelStore?.getState();
     if (s) (arguments[0] ? s.openPanel() : s.closePanel());
     else localStorage.setItem('canvas-side-panel-open', arguments[0] ? '1' : '0');
     return true;`,
    [open],
  );
}
afterAll(async () => app?.close());

it('prints canvas figures', async () => {
  const rows: string[] = [];
  const ms = (mean: number, p95: number) => `${mean.toFixed(2)} / ${p95.toFixed(2)}`.padStart(13);
  const bare = await app.session.evalAsync<{ mean: number; median: number }>(bareScript, [frames * 2]);
  type Figures = {
    stalls: number; frame: number; frameMedian: number; script: number; scriptP95: number; whole: number; wholeP95: number; avgRenders: number;
    stepWrites: number; gapMax: number; drop: number; dropPage: number; save: number; serialise: number; mounted: number;
    pageRenders: number; pathRenders: number;
    /** Per step: handlers, frame callbacks, page render (ms) and node views rendered. */
    parts: number[][];
  };
  for (const n of sizes) {
    const { nodes, connections } = grid(n);
    const id = await createProject(app, { title: `Bench ${n}`, nodes, connections, viewport: { x: 40, y: 40, k: 1 } });
    // In-page navigation: the store's write of thousands of nodes need not finish first.
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
    await waitForCanvas(app, id);
    await new Promise((r) => setTimeout(r, 1500));
    await app.session.execute(spanProbe);
    const drag = await app.session.evalAsync<Figures>(measureScript, ['drag', frames, true]);
    // Let the store's delayed write of the drop land before the wheel steps start.
    await new Promise((r) => setTimeout(r, 1500));
    const wheel = await app.session.evalAsync<Figures>(measureScript, ['wheel', frames, false]);
    console.log(n, 'nodes: steps that waited over 250 ms for a frame (drag, wheel):', drag.stalls, wheel.stalls);
    rows.push(
      [
        String(n).padStart(5),
        `${drag.mounted}`.padStart(7),
        ms(drag.script, drag.scriptP95),
        ms(drag.whole, drag.wholeP95),
        `${drag.frame.toFixed(1)} / ${drag.frameMedian.toFixed(1)}`.padStart(12),
        drag.avgRenders.toFixed(1).padStart(7),
        String(drag.stepWrites).padStart(6),
        drag.gapMax.toFixed(1).padStart(7),
        ms(wheel.script, wheel.scriptP95),
        ms(wheel.whole, wheel.wholeP95),
        `${wheel.frame.toFixed(1)} / ${wheel.frameMedian.toFixed(1)}`.padStart(12),
        `${drag.drop.toFixed(0)} / ${drag.dropPage.toFixed(0)}`.padStart(9),
        drag.save.toFixed(2).padStart(7),
        drag.serialise.toFixed(2).padStart(7),
      ].join(' |'),
    );
  }
  // The hard case: zoomed out until all 1,000 nodes and their connections are on screen.
  const { nodes, connections } = grid(1000);
  const allId = await createProject(app, { title: 'Bench all on screen', nodes, connections, viewport: { x: 20, y: 20, k: 0.07 } });
  await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${allId}`]);
  await waitForCanvas(app, allId);
  await new Promise((r) => setTimeout(r, 1500));
  await app.session.execute(spanProbe);
  const pan = await app.session.evalAsync<Figures>(measureScript, ['pan', frames, false]);
  await new Promise((r) => setTimeout(r, 800));
  const zoom = await app.session.evalAsync<Figures>(measureScript, ['wheel', frames, false]);
  const hard = (what: string, f: Figures) =>
    `  ${what}: ${f.mounted} node views; per step ${f.pageRenders.toFixed(2)} page renders, ${f.avgRenders.toFixed(2)} node views and ${f.pathRenders.toFixed(2)} connections rendered; script ${f.script.toFixed(2)} / ${f.scriptP95.toFixed(2)} ms; whole ${f.whole.toFixed(2)} / ${f.wholeP95.toFixed(2)} ms;` +
    ` frame ${f.frame.toFixed(1)} / ${f.frameMedian.toFixed(1)} ms (${(f.frame / bare.mean).toFixed(2)}x the bare box)` +
    `\n    script made of (mean per step): handlers ${share(f, 0)}, frame callbacks ${share(f, 1)}, page render ${share(f, 2)} ms; steps that rendered node views: ${f.parts.filter((p) => p[3] > 0).length}`;
  const share = (f: Figures, i: number) => (f.parts.reduce((a, p) => a + p[i], 0) / f.parts.length).toFixed(2);
  console.log(
    [
      `bare comparison (app hidden, one box moved per frame): frame ${bare.mean.toFixed(1)} / ${bare.median.toFixed(1)} ms (mean / median)`,
      ...rows.map((r) => {
        const dragFrame = Number(r.split('|')[4].trim().split(' / ')[0]);
        return `  ${r.split('|')[0].trim()} nodes: drag frame ${(dragFrame / bare.mean).toFixed(2)}x the bare box`;
      }),
      'all 1,000 nodes with connections on screen (zoom 0.07):',
      hard('pan', pan),
      hard('wheel', zoom),
      '',
    ].join('\n'),
  );
  console.log(
    [
      'nodes | mounted |   drag script |    drag whole |   drag frame | renders | writes | gap max |  wheel script |   wheel whole |  wheel frame |      drop |    save |   write',
      ...rows,
      '(ms mean / p95 per step; script = event handlers + frame callbacks + the page\'s render, commit and effects, no layout;',
      ' whole = script + the style and layout that work leaves, forced and timed after each piece (no paint or compositing);',
      ' frame = mean / median time between frames with one event per frame (everything incl. paint; 16.7 at 60 Hz);',
      ' renders = node views rendered per drag frame; writes = store changes during the drag steps;',
      ' gap max = longest of those drag frames, with a store write falling due during them;',
      ' drop = release incl. settling and autosave / of it the page\'s render, commit and effects; save = one updateProject of all nodes; write = serialising the store for its delayed write)',
    ].join('\n'),
  );
});

it('prints typing figures in the composer and a panel on 1,000 nodes', async () => {
  const { nodes, connections } = grid(1000);
  // n2 becomes a configuration node fed by n0 (text) and n1 (empty image, whose panel is typed into).
  nodes[2] = { ...nodes[2], type: 'config', width: 420, height: 360, metadata: { status: 'idle', generationMode: 'image' } as never };
  connections.push({ id: 'bench-c0', fromNodeId: 'n0', toNodeId: 'n2' }, { id: 'bench-c1', fromNodeId: 'n1', toNodeId: 'n2' });
  const id = await createProject(app, { title: 'Bench typing', nodes, connections, viewport: { x: 40, y: 40, k: 1 } });
  await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
  await waitForCanvas(app, id);
  await new Promise((r) => setTimeout(r, 1500));
  await app.session.execute(spanProbe);
  type Typing = { pageRenders: number; script: number; scriptP95: number; page: number; handlers: number; edit: number; renders: number; rendersMax: number; typed: number };
  const typeInto = async (nodeId: string, css: string) => {
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.openPanel(arguments[0]); return true;`, [nodeId]);
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]), { what: css });
    await new Promise((r) => setTimeout(r, 800));
    return app.session.evalAsync<Typing>(typingScript, [css, frames]);
  };
  const composer = await typeInto('n2', '[data-prompt-composer] [contenteditable]');
  const panel = await typeInto('n1', '[data-prompt-panel] [data-prompt-input]');
  const line = (what: string, f: Typing) =>
    `  ${what}: script ${f.script.toFixed(2)} / ${f.scriptP95.toFixed(2)} ms per keystroke (mean / p95; of it the input handlers and the renders they start at once ${f.handlers.toFixed(2)}, of those the editing command with its input handlers ${f.edit.toFixed(2)}, the page's render, commit and effects ${f.page.toFixed(2)}); node views rendered ${f.renders.toFixed(2)} per keystroke (max ${f.rendersMax}), page renders ${f.pageRenders.toFixed(2)}; ${f.typed} characters in the editor`;
  console.log(['typing on 1,000 nodes (target: at most 8 ms and at most the edited node\'s view per keystroke):', line('composer', composer), line('image node panel', panel), ''].join('\n'));
});

it('prints drag and wheel figures on 1,000 nodes with the side panel and its node list open, beside the bare canvas', async () => {
  type Figures = { script: number; scriptP95: number; whole: number; wholeP95: number; frame: number; avgRenders: number; stalls: number };
  const { nodes, connections } = grid(1000);
  const id = await createProject(app, { title: 'Bench side panel', nodes, connections, viewport: { x: 40, y: 40, k: 1 } });
  await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
  await waitForCanvas(app, id);
  const figures: Record<string, { drag: Figures; wheel: Figures; rows: [number, number]; panel: [number, number] }> = {};
  const renders = () => app.session.execute<[number, number]>('const r = window.__velmoraE2E.sidePanelRowRenders; return [r?.count ?? 0, r?.panel ?? 0];');
  for (const [name, open] of [['bare canvas', false], ['side panel, node list open', true], ['bare canvas again', false], ['side panel again', true]] as const) {
    // Each run starts from the same view with the dragged node back in place.
    await app.session.execute(
      `const api = window.__velmoraE2E.canvasPage.current;
       api.setNodes((prev) => prev.map((n) => (n.id === 'n0' ? { ...n, position: { x: 0, y: 0 } } : n)));
       window.__velmoraE2E.canvasPage.current.resetView(); return true;`,
    );
    await setSidePanel(open);
    if (open) {
      await app.session.waitFor(() => app.session.execute<boolean>(`return document.querySelector('[data-node-list]')?.getAttribute('data-node-list-rows') === '1000' && !!document.querySelector('[data-node-row]');`), {
        what: 'the node list of 1,000 rows',
      });
    } else {
      await app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('[data-side-panel]');`), { what: 'the side panel to close' });
    }
    await new Promise((r) => setTimeout(r, 1500));
    await app.session.execute(spanProbe);
    const r0 = await renders();
    const drag = await app.session.evalAsync<Figures>(measureScript, ['drag', frames, false]);
    const r1 = await renders();
    await new Promise((r) => setTimeout(r, 1500));
    const r2 = await renders();
    const wheel = await app.session.evalAsync<Figures>(measureScript, ['wheel', frames, false]);
    const r3 = await renders();
    // Both runs use 2 x frames steps (measured, then paced).
    const per = (i: 0 | 1) => [(r1[i] - r0[i]) / (2 * frames), (r3[i] - r2[i]) / (2 * frames)] as [number, number];
    figures[name] = { drag, wheel, rows: per(0), panel: per(1) };
  }
  const cell = (f: Figures) => `${f.script.toFixed(2)} / ${f.scriptP95.toFixed(2)}`.padStart(13) + ` |${`${f.whole.toFixed(2)} / ${f.wholeP95.toFixed(2)}`.padStart(13)} |${f.frame.toFixed(1).padStart(6)}`;
  // Means of the two runs each way: the machine is shared and drifts.
  const both = (a: Figures, b: Figures) => ({ script: (a.script + b.script) / 2, scriptP95: (a.scriptP95 + b.scriptP95) / 2 }) as Figures;
  const bare = { drag: both(figures['bare canvas'].drag, figures['bare canvas again'].drag), wheel: both(figures['bare canvas'].wheel, figures['bare canvas again'].wheel) };
  const panel = { drag: both(figures['side panel, node list open'].drag, figures['side panel again'].drag), wheel: both(figures['side panel, node list open'].wheel, figures['side panel again'].wheel) };
  console.log(
    [
      'side panel on 1,000 nodes (target: the panel adds at most 4 ms of drag and wheel scripting):',
      '                            |   drag script |    drag whole | frame |  wheel script |   wheel whole | frame | panel / rows rendered per drag step | per wheel step',
      ...Object.entries(figures).map(([name, f]) => `  ${name.padEnd(26)}|${cell(f.drag)} |${cell(f.wheel)} | ${f.panel[0].toFixed(2)} / ${f.rows[0].toFixed(2)} | ${f.panel[1].toFixed(2)} / ${f.rows[1].toFixed(2)}`),
      `  added by the panel: drag script ${(panel.drag.script - bare.drag.script).toFixed(2)} ms mean, ${(panel.drag.scriptP95 - bare.drag.scriptP95).toFixed(2)} ms p95;` +
        ` wheel script ${(panel.wheel.script - bare.wheel.script).toFixed(2)} ms mean, ${(panel.wheel.scriptP95 - bare.wheel.scriptP95).toFixed(2)} ms p95`,
      '  (ms mean / p95 per step, as in the table above; frame = mean time between paced frames)',
      '',
    ].join('\n'),
  );
});
