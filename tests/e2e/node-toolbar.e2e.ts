import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';
import { centreOf, createProject, motionEnded, node, openCanvas, pageState, rectOf, stillRect, withoutSidePanel } from './support/canvas';

const toolIds = (app: AppDriver) => app.session.execute<string[]>(`return [...document.querySelectorAll('[data-node-toolbar] [data-tool-id]')].map((b) => b.dataset.toolId);`);
const labelCount = (app: AppDriver) => app.session.execute<number>(`return document.querySelectorAll('[data-node-toolbar] [data-tool-label]').length;`);

async function clickAt(app: AppDriver, p: { x: number; y: number }) {
  await app.session.performActions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) }, { type: 'pause', duration: 50 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 50 }],
    },
  ]);
}

async function clickCss(app: AppDriver, css: string) {
  await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]), { what: css });
  await app.session.click(await app.session.findElement(css));
}

/** Selects a node with a real click on its frame and waits for its toolbar. */
async function selectNode(app: AppDriver, nid: string) {
  await clickAt(app, centreOf(await rectOf(app, `[data-node-id="${nid}"] [data-node-frame]`)));
  await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-node-toolbar="${nid}"]');`), { what: `the toolbar of ${nid}` });
  await stillRect(app, `[data-node-toolbar="${nid}"]`);
}

describe('the node toolbar', () => {
  const home = makeProfile('toolbar');
  let app: AppDriver;
  let id: string;
  let picture: string;

  beforeAll(async () => {
    app = await AppDriver.launch({ home, signedIn: true });
    await app.open('/canvas');
    await withoutSidePanel(app);
    picture = await app.session.execute<string>(`
      const c = document.createElement('canvas'); c.width = 320; c.height = 200;
      const g = c.getContext('2d'); const grad = g.createLinearGradient(0, 0, 320, 200);
      grad.addColorStop(0, '#38bdf8'); grad.addColorStop(1, '#a855f7'); g.fillStyle = grad; g.fillRect(0, 0, 320, 200);
      return c.toDataURL('image/png');`);
    id = await createProject(app, {
      title: 'Toolbar',
      nodes: [
        node({ id: 'img', type: 'image', x: 420, y: 220, width: 360, height: 240, title: 'Gradient', metadata: { content: picture, status: 'success', prompt: 'a soft gradient' } }),
        node({ id: 'txt', type: 'text', x: 900, y: 220, width: 300, height: 180, metadata: { content: 'Hello toolbar', status: 'idle' } }),
      ],
    });
  });

  afterAll(async () => {
    await app?.close();
  });

  it('shows the default quick tools without labels on an image, and labelled buttons on a text node', async () => {
    await openCanvas(app, id);
    expect(await app.session.execute('return document.querySelector("[data-node-toolbar]")')).toBeNull();
    await selectNode(app, 'img');
    // Every handler is wired: the image's own tools and the node actions.
    expect(await toolIds(app)).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'view', 'more']);
    expect(await labelCount(app)).toBe(0);
    // The bar stands above the node, centred on it.
    const bar = await rectOf(app, '[data-node-toolbar]');
    const frame = await rectOf(app, '[data-node-id="img"] [data-node-frame]');
    expect(Math.abs(bar.x + bar.width / 2 - (frame.x + frame.width / 2))).toBeLessThan(2);
    expect(bar.y + bar.height).toBeLessThanOrEqual(frame.y);
    expect(await app.session.execute('return getComputedStyle(document.querySelector("[data-node-toolbar]")).backgroundColor')).toBe('rgb(255, 255, 255)');
    await app.screenshot('node-toolbar-image');

    await selectNode(app, 'txt');
    expect(await toolIds(app)).toEqual(['info', 'delete', 'saveAsset', 'generateImage', 'decreaseFont', 'increaseFont']);
    expect(await labelCount(app)).toBe(6);
    await app.screenshot('node-toolbar-text');
  });

  it('stays on its node while the side panel opens and closes', async () => {
    // The text node near the right edge: the open panel pushes it half out of the canvas area.
    await openCanvas(app, id);
    await selectNode(app, 'txt');
    const place = async () => {
      const bar = await rectOf(app, '[data-node-toolbar="txt"]');
      const frame = await rectOf(app, '[data-node-id="txt"] [data-node-frame]');
      return { bar, frame, dy: bar.y + bar.height - frame.y };
    };
    const before = await place();
    // Attached: above the node as before, its centre over the node's own span.
    const expectAttached = ({ bar, frame, dy }: Awaited<ReturnType<typeof place>>) => {
      expect(Math.abs(dy - before.dy)).toBeLessThan(3);
      const centre = bar.x + bar.width / 2;
      expect(centre).toBeGreaterThanOrEqual(frame.x - 2);
      expect(centre).toBeLessThanOrEqual(frame.x + frame.width + 2);
    };
    expect(Math.abs(before.bar.x + before.bar.width / 2 - (before.frame.x + before.frame.width / 2))).toBeLessThan(3);
    const store = 'window.__velmoraE2E.sidePanelStore.getState()';
    // The panel's width transition has ended once it stands at its width; two frames let the page answer.
    const settled = (done: string) =>
      app.session.waitFor(
        () => app.session.evalAsync<boolean>(`if (!(${done})) return false; await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return ${done};`),
        { what: 'the side panel to settle' },
      );
    await app.session.execute(`${store}.openPanel(); return true;`);
    await settled(`(() => { const el = document.querySelector('[data-side-panel]'); return !!el && Math.round(el.getBoundingClientRect().width) === ${store}.width + 1; })()`);
    await app.screenshot('node-toolbar-side-panel-open');
    expectAttached(await place());
    await app.session.execute(`${store}.closePanel(); return true;`);
    await settled(`!document.querySelector('[data-side-panel]')`);
    await app.screenshot('node-toolbar-side-panel-closed');
    const closed = await place();
    expectAttached(closed);
    expect(Math.abs(closed.bar.x - before.bar.x)).toBeLessThan(3);
  });

  it('keeps the quick tools chosen in the dialog across a restart', async () => {
    await selectNode(app, 'img');
    await clickCss(app, '[data-node-toolbar] [data-tool-id="more"]');
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-quick-tools-dialog]");'), { what: 'the quick-tools dialog' });
    await motionEnded(app, 'the dialog to open');
    // A tick counts once the box shows it (the boxes show the toolbar's working copy).
    const input = (tool: string) => `document.querySelector('[data-quick-tool="${tool}"]').closest('label').querySelector('input')`;
    const tick = async (tool: string) => {
      const before = await app.session.execute<boolean>(`return ${input(tool)}.checked;`);
      await app.session.execute(`${input(tool)}.click();`);
      await app.session.waitFor(async () => (await app.session.execute<boolean>(`return ${input(tool)}.checked;`)) !== before, { what: `the tick on ${tool}` });
    };
    await tick('view');
    await tick('superResolve');
    // The switch counts once it shows the change, like the ticks.
    const labelsOn = async () => (await app.session.execute<string | null>(`return document.querySelector('[data-quick-tools-labels]').getAttribute('aria-checked');`)) === 'true';
    if (!(await labelsOn())) await app.session.execute(`document.querySelector('[data-quick-tools-labels]').click();`);
    await app.session.waitFor(labelsOn, { what: 'the labels switch on' });
    await motionEnded(app, 'the switch to move');
    await app.screenshot('quick-tools-dialog');
    await clickCss(app, '[data-quick-tools-save]');
    await app.session.waitFor(async () => (await pageState<unknown>(app, 'api.dialog')) === null, { what: 'the dialog to close' });
    expect(await toolIds(app)).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'superResolve', 'more']);
    await app.session.waitFor(async () => (await labelCount(app)) === 13, { what: 'the toolbar drawn with its labels' });
    await app.close();

    app = await AppDriver.launch({ home, signedIn: true });
    await openCanvas(app, id);
    await selectNode(app, 'img');
    expect(await toolIds(app)).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'superResolve', 'more']);
    expect(await labelCount(app)).toBe(13);
    expect(JSON.parse((await app.session.execute<string>('return localStorage.getItem("canvas-image-quick-tools-v8")')) ?? 'null')).toMatchObject({ showLabels: true });
  });

  it('shows the node information, with the image data written as a marker in the JSON view', async () => {
    // Stored images come back as object URLs; image data still held in the node, at any depth, is what the marker hides.
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.patchNodeMetadata('img', { source: { images: [{ content: arguments[0] }] } });`, [picture]);
    await clickCss(app, '[data-node-toolbar] [data-tool-id="info"]');
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-node-info=info]");'), { what: 'the info view' });
    await motionEnded(app, 'the info dialog to open');
    await app.screenshot('node-info-dialog');
    const jsonTab = await app.session.execute<boolean>(`
      const item = [...document.querySelectorAll('.canvas-node-info-modal .ant-segmented-item')].find((e) => e.textContent === 'JSON');
      item.click(); return !!item;`);
    expect(jsonTab).toBe(true);
    const json = await app.session.waitFor(() => app.session.execute<string | null>('return document.querySelector("[data-node-info-json]")?.textContent ?? null;'), { what: 'the JSON view' });
    expect(json).toContain('"content": "[base64 image]"');
    expect(json).not.toContain('data:image/png');
    expect(json).toContain('"content": "blob:');
    await motionEnded(app, 'the tab to switch');
    await app.screenshot('node-info-json');
  });
});
