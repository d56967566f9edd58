// The canvas zoomed far out: small chrome leaves the drawing, what shows at that size stays, and
// the window looks as it did with every detail drawn.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { createProject, node, waitForCanvas, withoutSidePanel } from './support/canvas';

const kinds = ['text', 'image', 'audio', 'video'];

/** Mean absolute difference per colour channel (0-255) of two screenshots over a screen box. */
async function difference(app: AppDriver, a: Buffer, b: Buffer, box: { x: number; y: number; width: number; height: number }) {
  return app.session.evalAsync<number>(
    `const [a, b, box] = args;
     const pixels = async (png) => {
       const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
       const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
       const g = c.getContext('2d'); g.drawImage(img, 0, 0);
       return g.getImageData(box.x, box.y, box.width, box.height).data;
     };
     const [pa, pb] = [await pixels(a), await pixels(b)];
     let sum = 0, n = 0;
     for (let i = 0; i < pa.length; i += 4) for (let j = 0; j < 3; j += 1) { sum += Math.abs(pa[i + j] - pb[i + j]); n += 1; }
     return sum / n;`,
    [a.toString('base64'), b.toString('base64'), box],
  );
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
    nodes[6] = node({ id: 'busy', type: 'image', x: 6 * 420, y: 0, metadata: { status: 'loading' } });
    const connections = nodes.slice(1).map((n, i) => ({ id: `c${i}`, fromNodeId: nodes[i].id, toNodeId: n.id }));
    const id = await createProject(app, { title: 'Far out', nodes, connections, viewport: { x: 40, y: 80, k: 0.07 } });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
    await waitForCanvas(app, id);
    await new Promise((r) => setTimeout(r, 500));

    type Drawn = { far: boolean; handles: boolean; corners: boolean; marks: boolean; icons: boolean; states: boolean; layerWillChange: string };
    const drawn = () =>
      app.session.execute<Drawn>(
        `const shown = (css) => [...document.querySelectorAll(css)].some((el) => el.getClientRects().length > 0);
         return {
           far: document.querySelector('[data-canvas-world]').hasAttribute('data-far'),
           handles: shown('[data-handle]'),
           corners: shown('[data-resize-corner]'),
           marks: getComputedStyle(document.querySelector('[data-canvas-placeholder]')).backgroundImage !== 'none',
           icons: shown('[data-canvas-placeholder] > *'),
           states: shown('[data-node-id="failed"] [data-node-state="error"]') && shown('[data-node-id="busy"] [data-node-state="loading"]'),
           layerWillChange: getComputedStyle(document.querySelector('[data-connection-layer]')).willChange,
         };`,
      );
    // The loading and error states keep showing: they are drawn large for this.
    expect(await drawn()).toEqual({ far: true, handles: false, corners: false, marks: true, icons: false, states: true, layerWillChange: 'auto' });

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
         await new Promise((r) => setTimeout(r, 200));
         return true;`,
        [far, css],
      );
      return app.session.screenshot();
    };
    const far = await shot(true);
    const full = await shot(false);
    // Plain frames with nothing inside, for scale.
    const bare = await shot(false, '[data-canvas-placeholder] > * { visibility: hidden; }');
    await shot(true);
    const toFull = await difference(app, far, full, box);
    const bareToFull = await difference(app, bare, full, box);
    // Nearer the full drawing than plain boxes are, and by little in all.
    expect(toFull).toBeLessThan(bareToFull * 0.6);
    expect(toFull).toBeLessThan(1.5);

    // Closer in everything is back.
    await app.session.evalAsync(`window.__velmoraE2E.canvasPage.current.zoomTo(0.5); await new Promise((r) => requestAnimationFrame(r)); return true;`);
    expect(await drawn()).toEqual({ far: false, handles: true, corners: true, marks: false, icons: true, states: true, layerWillChange: 'transform' });
  });
});
