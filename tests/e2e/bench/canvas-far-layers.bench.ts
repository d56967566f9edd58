// Not a timed test: prints the frame interval of pan and wheel far out (all 1,000 nodes on
// screen) with one layer of the drawing left out at a time, beside a bare box moved per frame,
// to show what the paint of each layer costs. Run with
// E2E_VITEST_CONFIG=tests/e2e/bench/vitest.config.ts scripts/run-e2e tests/e2e/bench/canvas-far-layers.bench.ts
// (ROUNDS, FRAMES and VARIANTS=0,2 as the table's indices choose how much).
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { createProject, waitForCanvas, withoutSidePanel } from '../support/canvas';
import { grid, pacedFrames } from './canvasKit';

const frames = Number(process.env.FRAMES ?? 60);
const rounds = Number(process.env.ROUNDS ?? 2);

// One event at the start of each frame; returns the mean and median time between frames.
const pacedScript = pacedFrames + `
const [kind, steps, css] = args;
let s = document.getElementById('bench-variant');
if (!s) { s = document.createElement('style'); s.id = 'bench-variant'; document.head.appendChild(s); }
s.textContent = css;
const surface = document.querySelector('[data-canvas-surface]');
const r = surface.getBoundingClientRect();
const sx = r.x + 300, sy = r.y + 200;
let box;
if (kind === 'bare') {
  document.getElementById('root').style.display = 'none';
  box = document.createElement('div');
  box.style.cssText = 'position:fixed;left:100px;top:100px;width:340px;height:240px;background:#2a2a2a;border:1px solid #444;border-radius:12px';
  document.body.appendChild(box);
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
if (kind === 'pan') surface.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: sx, clientY: sy, button: 1, buttons: 4, pointerId: 1 }));
const gaps = await paced(steps, (r) => r, (i) => {
  if (kind === 'bare') box.style.transform = 'translate(' + (i % 20) * 6 + 'px,' + (i % 20) * 3 + 'px)';
  // Back and forth, so that the same nodes stay on screen.
  if (kind === 'pan') window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: sx + (i % 20) * 6, clientY: sy + (i % 20) * 3, buttons: 4, pointerId: 1 }));
  if (kind === 'wheel') surface.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: i % 2 ? 100 : -100, clientX: r.x + 400, clientY: r.y + 300 }));
});
if (kind === 'pan') window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: sx, clientY: sy, button: 1, pointerId: 1 }));
if (box) { box.remove(); document.getElementById('root').style.display = ''; }
await new Promise((r) => setTimeout(r, 400));
s.textContent = '';
const sorted = [...gaps].sort((a, b) => a - b);
return { mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, median: sorted[Math.floor(sorted.length / 2)] };
`;

const all: Array<[string, string]> = [
  ['as drawn', ''],
  ['no connections', '[data-connection-layer] { display: none !important; }'],
  ['hit paths not painted', '[data-connection-id] { visibility: hidden; }'],
  ['no node views', '[data-node-id] { visibility: hidden !important; }'],
  ['node views without shadows', '[data-node-frame] { box-shadow: none !important; }'],
  ['node views contained', '[data-node-id] { contain: layout style; }'],
  ['world layer always promoted', '[data-canvas-world] { will-change: transform !important; }'],
];
// VARIANTS=0,2,3 picks some.
const variants = process.env.VARIANTS ? process.env.VARIANTS.split(',').map((i) => all[Number(i)]) : all;

let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/canvas');
  await withoutSidePanel(app);
  await app.session.setTimeouts({ script: 300_000 });
});
afterAll(async () => app?.close());

it('prints far-out frame intervals per layer left out', async () => {
  const { nodes, connections } = grid(1000);
  const id = await createProject(app, { title: 'Bench far layers', nodes, connections, viewport: { x: 20, y: 20, k: 0.07 } });
  await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
  await waitForCanvas(app, id);
  await new Promise((r) => setTimeout(r, 1500));
  type F = { mean: number; median: number };
  const sums = new Map<string, { pan: number[]; wheel: number[]; bare: number[] }>();
  const run = (kind: string, css: string) => app.session.evalAsync<F>(pacedScript, [kind, frames, css]);
  for (let round = 0; round < rounds; round += 1) {
    for (const [name, css] of variants) {
      const bare = await run('bare', '');
      const pan = await run('pan', css);
      const wheel = await run('wheel', css);
      const e = sums.get(name) ?? { pan: [], wheel: [], bare: [] };
      e.pan.push(pan.mean);
      e.wheel.push(wheel.mean);
      e.bare.push(bare.mean);
      sums.set(name, e);
    }
  }
  const mean = (xs: number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const lines = ['far out, all 1,000 nodes on screen: frame interval ms (mean of rounds), x the bare box measured just before'];
  for (const [name] of variants) {
    const e = sums.get(name)!;
    const b = mean(e.bare);
    lines.push(`  ${name.padEnd(30)} pan ${mean(e.pan).toFixed(1).padStart(6)} (${(mean(e.pan) / b).toFixed(2)}x)  wheel ${mean(e.wheel).toFixed(1).padStart(6)} (${(mean(e.wheel) / b).toFixed(2)}x)  bare ${b.toFixed(1)}`);
  }
  console.log(lines.join('\n'));
});
