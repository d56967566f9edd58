// Not a timed test: prints what the image editors cost on a 4096 x 4096 picture, with the web
// process's resident memory around them.
import { readFileSync, writeFileSync } from 'node:fs';
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { statusMib, webProcessOf } from '../support/processes';
import { anonymousRegions, grownRegions, type GrownRegion, type Regions } from './memoryMaps';
import { centreOf, createProject, node, openCanvas, rectOf, sleep } from '../support/canvas';

const rssMib = (pid: number) => statusMib(pid, 'VmRSS');

let app: AppDriver;
let pid: number;
let peak = 0;
let sessionPeak = 0;
let sampler: ReturnType<typeof setInterval> | undefined;
let startRegions: Regions = new Map();
// What stays after each close, as the regions that grew since the start (MiB each).
const staying: GrownRegion[][] = [];
const sample = () => {
  const now = rssMib(pid);
  peak = Math.max(peak, now);
  sessionPeak = Math.max(sessionPeak, now);
};

beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/canvas');
  pid = webProcessOf(app.hostPid());
});
afterAll(async () => {
  if (sampler) clearInterval(sampler);
  await app?.close();
});

const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
async function click(css: string) {
  await app.session.waitFor(() => exists(css), { what: css });
  await app.session.click(await app.session.findElement(css));
}
async function openTool(tool: string, ready: string) {
  const p = centreOf(await rectOf(app, '[data-node-id="big"] [data-node-frame]'));
  await app.session.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) }, { type: 'pause', duration: 50 }, { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 30 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 150 }] },
  ]);
  await click(`[data-node-toolbar="big"] [data-tool-id="${tool}"]`);
  await app.session.waitFor(() => exists(ready), { what: ready, timeoutMs: 30000 });
}
const closeDialog = () => app.session.execute('window.__velmoraE2E.canvasPage.current.closeDialog(); return true;');

interface StrokeFigures {
  perSegmentMs: number;
  withFramesMs: number;
  segments: number;
}
interface ExportFigures {
  checkMs: number;
  exportMs: number;
  painted: boolean;
  bytes: number;
}

// BENCH_MEMORY_REFERENCE runs each session as a reference instead: "open" opens and closes the mask
// editor with nothing drawn; "nodeInfo" or "imagePreview" opens that dialog of the same node, which
// shows the picture without any editor surface. Set, it leaves the timings out.
const reference = process.env.BENCH_MEMORY_REFERENCE ?? '';
const nothingTimed = { brush: '', segments: { perSegmentMs: 0, withFramesMs: 0, segments: 0 }, exported: { checkMs: 0, exportMs: 0, painted: false, bytes: 0 } };

// BENCH_SMAPS_DIR keeps the web process's whole smaps at the start and after each close, to read
// what a grown region is.
const keepSmaps = (label: string) => {
  if (process.env.BENCH_SMAPS_DIR) writeFileSync(`${process.env.BENCH_SMAPS_DIR}/${label}.smaps`, readFileSync(`/proc/${pid}/smaps`));
};

// How the figure settles after the close: whatever the engine hands back late shows in this series.
// BENCH_SETTLE=0,5,30,60 follows it for longer.
const settleSeconds = (process.env.BENCH_SETTLE ?? '0,1,2,5,10').split(',').map(Number);
async function settle(mark: (label: string) => void) {
  const closedAt = Date.now();
  for (const at of settleSeconds) {
    await sleep(Math.max(0, at * 1000 - (Date.now() - closedAt)));
    mark(`closed, ${at} s`);
  }
  staying.push(grownRegions(startRegions, anonymousRegions(pid)));
  keepSmaps(`closed-${staying.length}`);
}

async function maskSession() {
  const s = app.session;
  const steps: [string, number][] = [];
  const mark = (label: string) => steps.push([label, rssMib(pid)]);
  sessionPeak = rssMib(pid);
  if (reference === 'nodeInfo' || reference === 'imagePreview') {
    await s.execute(`window.__velmoraE2E.canvasPage.current.openDialog({ kind: arguments[0], nodeId: 'big' }); return true;`, [reference]);
    await sleep(1500);
    mark('opened');
    await closeDialog();
    await settle(mark);
    return { ...nothingTimed, steps, peak: sessionPeak };
  }
  // Mask strokes: pointer events on the real overlay, 400 segments at brush 160, timed in the page.
  await openTool('maskEdit', '[data-mask-overlay]');
  await sleep(500);
  mark('opened');
  if (reference === 'open') {
    await closeDialog();
    await settle(mark);
    return { ...nothingTimed, steps, peak: sessionPeak };
  }
  // The brush at 160 through its slider's keyboard: End jumps to the maximum.
  await s.execute(`document.querySelector('[data-editor="mask"] .ant-slider-handle').focus(); return true;`);
  await s.performActions([{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE010' }, { type: 'keyUp', value: '\uE010' }] }]);
  await sleep(200);
  const brush = await s.execute<string>('return document.querySelector("[data-brush-size]").textContent');
  const segments = await s.evalAsync<StrokeFigures>(`
    const overlay = document.querySelector('[data-mask-overlay]');
    const r = overlay.getBoundingClientRect();
    const fire = (type, x, y) => overlay.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y }));
    const n = 400;
    const point = (i) => [r.left + r.width * (0.1 + 0.8 * (i / n)), r.top + r.height * (0.5 + 0.35 * Math.sin(i / 25))];
    fire('pointerdown', ...point(0));
    let sync = 0;
    const t0 = performance.now();
    for (let i = 1; i <= n; i += 1) {
      const a = performance.now();
      fire('pointermove', ...point(i));
      sync += performance.now() - a;
      // Eight segments a frame, as a fast pointer delivers them.
      if (i % 8 === 0) await new Promise((res) => requestAnimationFrame(() => res()));
    }
    fire('pointerup', ...point(n));
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    return { perSegmentMs: sync / n, withFramesMs: (performance.now() - t0) / n, segments: n };`);
  mark('strokes');
  const exported = await s.evalAsync<ExportFigures>(`
    const tools = await window.__velmoraE2E.imageTools();
    const mask = document.querySelector('[data-mask-canvas]');
    const t0 = performance.now();
    const painted = tools.maskHasPaint(mask);
    const t1 = performance.now();
    const png = await tools.exportMaskPng(mask);
    const t2 = performance.now();
    return { checkMs: t1 - t0, exportMs: t2 - t1, painted, bytes: png.length };`);
  mark('exported');
  await closeDialog();
  await settle(mark);
  return { brush, segments, exported, steps, peak: sessionPeak };
}

it('measures the editors on a 4096 x 4096 picture', async () => {
  const s = app.session;
  await s.setTimeouts({ script: 600_000 });
  // The picture lives as an object URL of this page, so it is made after the canvas opens.
  const id = await createProject(app, { title: 'Bench', nodes: [node({ id: 'big', type: 'image', x: 120, y: 160, width: 400, height: 400, metadata: { status: 'success' } })] });
  await openCanvas(app, id);
  const url = await s.evalAsync<string>(`
    const c = document.createElement('canvas'); c.width = 4096; c.height = 4096; const g = c.getContext('2d');
    const grad = g.createLinearGradient(0, 0, 4096, 4096); grad.addColorStop(0, '#0ea5e9'); grad.addColorStop(1, '#f97316');
    g.fillStyle = grad; g.fillRect(0, 0, 4096, 4096);
    for (let i = 0; i < 400; i += 1) { g.fillStyle = 'hsl(' + (i * 37 % 360) + ',70%,50%)'; g.fillRect((i * 997) % 4000, (i * 619) % 4000, 96, 96); }
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    c.width = c.height = 0;
    return URL.createObjectURL(blob);`);
  await s.execute(`window.__velmoraE2E.canvasPage.current.patchNodeMetadata('big', { content: arguments[0], naturalWidth: 4096, naturalHeight: 4096 }); return true;`, [url]);
  // The start is the canvas with the picture decoded and shown: what the editor adds is measured from there.
  await s.evalAsync(`
    const deadline = Date.now() + 20000;
    let img = null;
    while (!(img = document.querySelector('[data-node-id="big"] img')) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    if (img) await img.decode().catch(() => {});
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`);
  await sleep(3000);
  const before = rssMib(pid);
  startRegions = anonymousRegions(pid);
  keepSmaps('start');
  peak = before;
  sampler = setInterval(sample, 50);

  // Three sessions of the mask editor: open, 400 stroke segments, the paint check and export, close. The
  // first gives the timings; the memory of all three shows whether what stays grows with each use.
  const sessions: { brush: string; segments: StrokeFigures; exported: ExportFigures; steps: [string, number][]; peak: number }[] = [];
  for (let round = 0; round < 3; round += 1) sessions.push(await maskSession());
  const first = sessions[0];
  const afterMask = first.steps.find(([l]) => l === 'closed, 5 s')![1];
  const upscale = await s.evalAsync<{ ms: number; size: string }>(`
    const tools = await window.__velmoraE2E.imageTools();
    const c = document.createElement('canvas'); c.width = 1024; c.height = 1024; const g = c.getContext('2d');
    const grad = g.createRadialGradient(512, 512, 10, 512, 512, 700); grad.addColorStop(0, '#fde047'); grad.addColorStop(1, '#7c3aed'); g.fillStyle = grad; g.fillRect(0, 0, 1024, 1024);
    const src = c.toDataURL('image/png');
    const t0 = performance.now();
    const out = await tools.resizeImage(src, { targetLongEdge: 4096, algorithm: 'high' });
    const ms = performance.now() - t0;
    const i = new Image(); i.src = out; await i.decode();
    return { ms, size: i.naturalWidth + ' x ' + i.naturalHeight };`);

  // The 12 x 12 split through the editor, timed from the click to the 144th stored node.
  await openTool('split', '[data-editor="split"] [data-split-line]');
  for (const field of ['rows', 'columns']) {
    await s.execute(`const el = document.querySelector('[data-editor="split"] [data-split-${field}]'); el.focus(); el.select(); return true;`);
    await s.performActions([{ type: 'key', id: 'kb', actions: [...'12'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }]);
    await sleep(200);
  }
  const t0 = Date.now();
  await click('[data-editor="split"] [data-editor-confirm]');
  await s.waitFor(async () => ((await s.execute<number>('return window.__velmoraE2E.canvasPage.current.nodes.length')) >= 145 ? true : undefined), { what: '144 tiles', timeoutMs: 300_000, intervalMs: 50 });
  const splitMs = Date.now() - t0;
  await sleep(3000);
  clearInterval(sampler);
  sampler = undefined;
  const after = rssMib(pid);

  const f = (v: number) => v.toFixed(1);
  const plus = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(0)} MiB`;
  console.log(
    [
      'Image editors on a 4096 x 4096 picture (figures under the shared machine\'s load)',
      ...(reference
        ? []
        : [
            `  mask stroke at brush ${first.brush}: ${f(first.segments.perSegmentMs)} ms per segment in the handler, ${f(first.segments.withFramesMs)} ms per segment with frames (${first.segments.segments} segments; target <= 4 ms)`,
            `  maskHasPaint ${f(first.exported.checkMs)} ms + export ${f(first.exported.exportMs)} ms = ${f(first.exported.checkMs + first.exported.exportMs)} ms (painted: ${first.exported.painted}, ${Math.round(first.exported.bytes / 1024)} KiB; target <= 1500 ms)`,
          ]),
      `  upscale 1024 -> 4096 "high": ${f(upscale.ms)} ms, ${upscale.size} (target <= 3000 ms)`,
      `  split 12 x 12 with storing: ${splitMs} ms (target <= 15000 ms)`,
      `  web process RSS: before ${f(before)} MiB, peak ${f(peak)} MiB, 5 s after the mask editor closed ${f(afterMask)} MiB (${plus(afterMask - before)}), at the end ${f(after)} MiB (target: back within 100 MiB of the start)`,
      ...sessions.map((x, i) => `  ${reference ? `reference "${reference}"` : 'mask'} session ${i + 1} (peak ${f(x.peak)} MiB, ${plus(x.peak - before)}): ${x.steps.map(([l, v]) => `${l} ${plus(v - before)}`).join(', ')}`),
      `  regions grown by 32 MiB or more since the start, at the last reading after each close (MiB each; 64 is a 4096 x 4096 RGBA buffer, 85 the same with its mipmaps, adjacent ones merge; "t" marks a thread's malloc heap): ${staying.map((r, i) => `${i + 1}: ${r.map((g) => `${g.mib}${g.threadHeap ? 't' : ''}`).join(' + ') || 'none'} = ${r.reduce((a, g) => a + g.mib, 0)}`).join('; ')}`,
    ].join('\n'),
  );
});
