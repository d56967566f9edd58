// The canvas zoomed far out: small chrome leaves the drawing, what shows at that size stays, and
// the window looks as it did with every detail drawn.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { createProject, nextFrames, node, pageState, pictureSettled, waitForCanvas, withoutSidePanel } from './support/canvas';
import { decodePng } from './support/png';

const kinds = ['text', 'image', 'audio', 'video'];

/**
 * Mean absolute difference per colour channel (0-255) of two screenshots over a screen box, of
 * the means of `block` x `block` px squares: what the eye sees of marks a few px in size. Worked
 * out here rather than in the page, whose one thread a busy machine already stretches.
 */
function difference(a: Buffer, b: Buffer, box: { x: number; y: number; width: number; height: number }, block: number): number {
  const blocks = (png: Buffer) => {
    const img = decodePng(png);
    const w = Math.floor(box.width / block);
    const h = Math.floor(box.height / block);
    const out = new Float64Array(w * h * 3);
    for (let y = 0; y < h * block; y += 1)
      for (let x = 0; x < w * block; x += 1) {
        const at = ((box.y + y) * img.width + box.x + x) * 4;
        for (let j = 0; j < 3; j += 1) out[(Math.floor(y / block) * w + Math.floor(x / block)) * 3 + j] += img.data[at + j] / (block * block);
      }
    return out;
  };
  const [pa, pb] = [blocks(a), blocks(b)];
  let sum = 0;
  for (let i = 0; i < pa.length; i += 1) sum += Math.abs(pa[i] - pb[i]);
  return sum / pa.length;
}

describe('the canvas far out', () => {
  let app: AppDriver;

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/canvas');
    await withoutSidePanel(app);
  });

  afterAll(async () => {
    await app?.close();
  });

  it('leaves out handles and corners, draws placeholders as their marks, and looks the same', async () => {
    const nodes = Array.from({ length: 120 }, (_, i) =>
      node({ id: `n${i}`, type: kinds[i % kinds.length], x: (i % 20) * 420, y: Math.floor(i / 20) * 320, metadata: { content: i % 4 === 0 ? `Text ${i}` : '', status: 'idle' } }),
    );
    nodes[5] = node({ id: 'failed', type: 'image', x: 5 * 420, y: 0, metadata: { status: 'error', errorDetails: 'quota exceeded' } });
    const connections = nodes.slice(1).map((n, i) => ({ id: `c${i}`, fromNodeId: nodes[i].id, toNodeId: n.id }));
    const id = await createProject(app, { title: 'Far out', nodes, connections, viewport: { x: 40, y: 80, k: 0.07 } });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
    await waitForCanvas(app, id);
    // Drawn far out: the painter has marked the layer and every node view is there.
    await app.session.waitFor(() => app.session.execute<boolean>(`return document.querySelector('[data-canvas-world]')?.hasAttribute('data-far') && !!document.querySelector('[data-node-id="failed"]') && !!document.querySelector('[data-node-id="n119"]');`), {
      what: 'the far view drawn',
    });
    await nextFrames(app);

    // Far out a pan or zoom step costs in proportion to the positioned boxes in the world layer.
    type Drawn = { far: boolean; handles: boolean; corners: boolean; marks: boolean; icons: boolean; states: boolean; layerWillChange: string; viewBoxes: number };
    const drawn = () =>
      app.session.execute<Drawn>(
        `const shown = (css) => [...document.querySelectorAll(css)].some((el) => el.getClientRects().length > 0);
         return {
           far: document.querySelector('[data-canvas-world]').hasAttribute('data-far'),
           handles: shown('[data-handle]'),
           corners: shown('[data-resize-corner]'),
           marks: [...document.querySelectorAll('[data-canvas-placeholder]')].some((el) => getComputedStyle(el).backgroundImage !== 'none'),
           icons: shown('[data-canvas-placeholder] > *'),
           states: shown('[data-node-id="failed"] [data-node-state="error"]'),
           layerWillChange: getComputedStyle(document.querySelector('[data-connection-layer]')).willChange,
           viewBoxes: [document.querySelector('[data-node-id="n1"]'), ...document.querySelectorAll('[data-node-id="n1"] *')]
             .filter((el) => getComputedStyle(el).position !== 'static' && el.getClientRects().length > 0).length,
         };`,
      );
    // An error state keeps showing: it is drawn large for this.
    expect(await drawn()).toEqual({ far: true, handles: false, corners: false, marks: true, icons: false, states: true, layerWillChange: 'auto', viewBoxes: 2 });

    const surface = await app.session.execute<{ x: number; y: number; width: number; height: number }>(
      `const r = document.querySelector('[data-canvas-surface]').getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`,
    );
    // The nodes' area, below the top bar.
    const box = { x: surface.x + 20, y: surface.y + 80, width: Math.round(20 * 420 * 0.07), height: Math.round(6 * 320 * 0.07) };
    // `far` false draws every detail as close in, at the same zoom (the painter writes the flag
    // again only when the zoom crosses the line).
    const shot = async (far: boolean, css = '') => {
      await app.session.evalAsync(
        `const [far, css] = args;
         const world = document.querySelector('[data-canvas-world]');
         if (far) world.dataset.far = ''; else delete world.dataset.far;
         let s = document.getElementById('far-test-style');
         if (!s) { s = document.createElement('style'); s.id = 'far-test-style'; document.head.appendChild(s); }
         s.textContent = css;
         await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         return true;`,
        [far, css],
      );
      await pictureSettled(app);
      return app.session.screenshot();
    };
    const far = await shot(true);
    const full = await shot(false);
    // Plain frames with nothing inside, for scale.
    const bare = await shot(false, '[data-canvas-placeholder] > * { visibility: hidden; }');
    await shot(true);
    const [toFull, bareToFull] = [difference(far, full, box, 4), difference(bare, full, box, 4)];
    console.log('far-out drawing against the full one (mean channel difference of 4 px squares):', toFull.toFixed(3), '; plain frames:', bareToFull.toFixed(3));
    // Nearer the full drawing than plain frames are, and by little in all (the icons' own shapes
    // are what is left).
    expect(toFull).toBeLessThan(bareToFull * 0.75);
    expect(toFull).toBeLessThan(0.5);
    expect(difference(far, full, box, 1)).toBeLessThan(1);

    // Closer in everything is back.
    // Five wheel notches in over the first nodes: k 0.07 × 1.1^5 ≈ 0.113.
    await app.session.evalAsync(
      `const s = document.querySelector('[data-canvas-surface]');
       for (let i = 0; i < 5; i += 1) {
         s.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: args[0], clientY: args[1], bubbles: true, cancelable: true }));
         await new Promise((r) => requestAnimationFrame(r));
       }
       return true;`,
      [surface.x + 60, surface.y + 100],
    );
    // The page takes the last step's view into its state, then draws the nodes close in.
    await app.session.waitFor(() => pageState<boolean>(app, 'api.viewport.k === api.viewportRef.current.k && api.viewport.k > 0.1'), { what: 'the zoomed view rendered' });
    await nextFrames(app);
    expect(await drawn()).toEqual({ far: false, handles: true, corners: true, marks: false, icons: true, states: true, layerWillChange: 'transform', viewBoxes: 10 });
    // Many zoom steps, each waited for and drawn twice over: on two busy cores that is minutes.
  }, 300_000);
});
