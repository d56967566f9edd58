import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { chord, createProject, dragBy, dragTo, hover, Keys, node, openCanvas, pageState, rectOf, sleep, storedNodes, waitForCanvas } from './support/canvas';

const centre = (r: { x: number; y: number; width: number; height: number }) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

describe('the canvas page', () => {
  let app: AppDriver;
  let id: string;

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/canvas');
    id = await createProject(app, {
      title: 'E2E canvas',
      nodes: [
        node({ id: 'a', type: 'text', x: 100, y: 100, metadata: { content: 'Alpha', status: 'idle' } }),
        node({ id: 'b', type: 'image', x: 600, y: 100, metadata: { content: '', status: 'idle' } }),
        node({ id: 'c', type: 'text', x: 100, y: 450, metadata: { content: 'Gamma', status: 'idle' } }),
        node({ id: 'far', type: 'text', x: 2000, y: 100, metadata: { content: 'Far away', status: 'idle' } }),
      ],
    });
  });

  afterAll(async () => {
    await app?.close();
  });

  it('sends an unknown id back to the project list, replacing the history entry', async () => {
    await app.open('/canvas/no-such-project');
    await app.session.waitFor(async () => (await app.session.currentUrl()).endsWith('/canvas'), { what: 'redirect to /canvas' });
    // The unknown entry was replaced: going back leaves the canvas routes.
    await app.session.execute('history.back()');
    await app.session.waitFor(async () => !(await app.session.currentUrl()).includes('no-such-project') && (await app.session.currentUrl()).endsWith('/canvas'), {
      what: 'back to the previous entry',
    });
  });

  it('drags two selected nodes by (200, 100) px at zoom 1, undoes it in one step and keeps positions across a reload', async () => {
    await openCanvas(app, id);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['a']));`);
    const a = centre(await rectOf(app, '[data-node-id="a"]'));
    const b = centre(await rectOf(app, '[data-node-id="b"]'));
    // Shift-click adds b to the selection.
    await app.session.performActions([
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: Keys.Shift }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: Keys.Shift }] },
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: 'viewport', x: Math.round(b.x), y: Math.round(b.y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause' }],
      },
    ]);
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds].sort()')).toEqual(['a', 'b']);

    await dragBy(app, a, 200, 100);
    const moved = await pageState<Array<{ id: string; position: { x: number; y: number } }>>(app, 'api.nodes');
    const pos = (list: typeof moved, nid: string) => list.find((n) => n.id === nid)?.position;
    expect(pos(moved, 'a')).toEqual({ x: 300, y: 200 });
    expect(pos(moved, 'b')).toEqual({ x: 800, y: 200 });
    expect(pos(moved, 'c')).toEqual({ x: 100, y: 450 });

    await sleep(300);
    await chord(app, [Keys.Ctrl, 'z']);
    await sleep(50);
    const undone = await pageState<typeof moved>(app, 'api.nodes');
    expect([pos(undone, 'a'), pos(undone, 'b')]).toEqual([
      { x: 100, y: 100 },
      { x: 600, y: 100 },
    ]);
    await chord(app, [Keys.Ctrl, Keys.Shift, 'z']);
    await sleep(50);
    expect(pos(await pageState<typeof moved>(app, 'api.nodes'), 'a')).toEqual({ x: 300, y: 200 });

    await sleep(700);
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, id);
    const stored = await storedNodes(app, id);
    expect([pos(stored, 'a'), pos(stored, 'b')]).toEqual([
      { x: 300, y: 200 },
      { x: 800, y: 200 },
    ]);
    expect(await rectOf(app, '[data-node-id="a"]')).toMatchObject({ width: 340, height: 240 });
  });

  it('connects two nodes by dragging from a handle, and a second drag adds nothing', async () => {
    const connectOnce = async () => {
      const a = await rectOf(app, '[data-node-id="c"]');
      await hover(app, centre(a));
      const handle = centre(await rectOf(app, '[data-node-id="c"] [data-handle="source"]'));
      const target = centre(await rectOf(app, '[data-node-id="b"]'));
      await dragTo(app, [handle, { x: handle.x + 40, y: handle.y }, { x: (handle.x + target.x) / 2, y: (handle.y + target.y) / 2 }, target]);
      await sleep(100);
    };
    await connectOnce();
    expect(await app.session.execute<number>(`return document.querySelectorAll('[data-connection-id]').length`)).toBe(1);
    expect(await pageState(app, 'api.connections.map((c) => [c.fromNodeId, c.toNodeId])')).toEqual([['c', 'b']]);
    await connectOnce();
    expect(await app.session.execute<number>(`return document.querySelectorAll('[data-connection-id]').length`)).toBe(1);
  });

  it('zooms about the pointer on a wheel step, but not over a text area', async () => {
    const surface = await rectOf(app, '[data-canvas-surface]');
    const before = await pageState<{ x: number; y: number; k: number }>(app, 'api.viewport');
    const px = surface.x + 500;
    const py = surface.y + 300;
    const notCancelled = await app.session.execute(
      `return document.querySelector('[data-canvas-surface]').dispatchEvent(new WheelEvent('wheel', { deltaY: 100, clientX: arguments[0], clientY: arguments[1], bubbles: true, cancelable: true }));`,
      [px, py],
    );
    // The surface cancels the browser's own scroll and zoom.
    expect(notCancelled).toBe(false);
    const after = (await app.session.waitFor(async () => {
      const v = await pageState<{ x: number; y: number; k: number }>(app, 'api.viewport');
      return v.k !== before.k ? v : undefined;
    }, { what: 'the zoom to apply' })) as { x: number; y: number; k: number };
    expect(after.k).toBeCloseTo(before.k / 1.1, 6);
    const world = (v: typeof before) => ({ x: (500 - v.x) / v.k, y: (300 - v.y) / v.k });
    expect(world(after).x).toBeCloseTo(world(before).x, 3);
    expect(world(after).y).toBeCloseTo(world(before).y, 3);

    await app.session.execute(
      `document.querySelector('[data-node-id="c"] [data-canvas-no-zoom]').dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));`,
    );
    await sleep(100);
    expect((await pageState<{ k: number }>(app, 'api.viewport')).k).toBe(after.k);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.zoomTo(1)`);
    await app.session.execute(`const api = window.__velmoraE2E.canvasPage.current; api.setSelectedNodeIds(new Set());`);
  });

  it('keeps a far node out of the DOM until the view is panned near it', async () => {
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.resetView()`);
    await sleep(50);
    // Reset puts the origin at the surface centre, so x 2000 lies well past the culling margin.
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`)).toBe(false);
    const surface = await rectOf(app, '[data-canvas-surface]');
    const before = await pageState<{ x: number }>(app, 'api.viewport');
    // From an empty spot of the background (the pan tool is the default).
    await dragBy(app, { x: surface.x + surface.width - 60, y: surface.y + 100 }, -700, 0, 10);
    await sleep(50);
    expect((await pageState<{ x: number }>(app, 'api.viewport')).x).toBeCloseTo(before.x - 700, 0);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`)).toBe(false);
    await dragBy(app, { x: surface.x + surface.width - 60, y: surface.y + 100 }, -700, 0, 10);
    await sleep(50);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`)).toBe(true);
  });

  it('draws several node kinds legibly', async () => {
    const png = await app.session.execute<string>(
      `const c = document.createElement('canvas'); c.width = 320; c.height = 200; const g = c.getContext('2d');
       const grad = g.createLinearGradient(0, 0, 320, 200); grad.addColorStop(0, '#f97316'); grad.addColorStop(1, '#6366f1');
       g.fillStyle = grad; g.fillRect(0, 0, 320, 200); g.fillStyle = '#fff'; g.font = '28px sans-serif'; g.fillText('picture', 110, 110);
       return c.toDataURL('image/png');`,
    );
    const kinds = await createProject(app, {
      title: 'Kinds',
      viewport: { x: 40, y: 60, k: 0.62 },
      nodes: [
        node({ id: 'grp', type: 'group', x: 0, y: 0, width: 800, height: 340, title: 'Storyboard' }),
        node({ id: 't1', type: 'text', x: 30, y: 60, title: 'Script <b>bold?</b>', metadata: { content: 'A lighthouse at dusk,\nwaves below.', groupId: 'grp' } }),
        node({ id: 'i1', type: 'image', x: 420, y: 60, width: 340, height: 212, metadata: { content: png, naturalWidth: 320, naturalHeight: 200, bytes: 2048, status: 'success', groupId: 'grp' } }),
        node({ id: 'cfg', type: 'config', x: 900, y: 40 }),
        node({ id: 'vid', type: 'video', x: 1300, y: 40, width: 420, height: 236 }),
        node({ id: 'aud', type: 'audio', x: 900, y: 360, width: 340, height: 120 }),
        node({ id: 'load', type: 'image', x: 0, y: 420, metadata: { status: 'loading' } }),
        node({ id: 'err', type: 'image', x: 400, y: 420, metadata: { status: 'error', errorDetails: '<img src=x onerror=alert(1)> quota exceeded' } }),
        node({ id: 'plug', type: 'sketchpad', x: 1300, y: 360 }),
      ],
      connections: [
        { id: 'k1', fromNodeId: 't1', toNodeId: 'cfg' },
        { id: 'k2', fromNodeId: 'i1', toNodeId: 'cfg' },
        { id: 'k3', fromNodeId: 'cfg', toNodeId: 'vid' },
      ],
    });
    // In-page navigation, so the project need not have reached IndexedDB yet.
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${kinds}`]);
    await waitForCanvas(app, kinds);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['i1'])); window.__velmoraE2E.canvasPage.current.toggleMiniMap();`);
    await sleep(300);
    // The loading node was stored as running, so it opens as interrupted.
    expect(await app.text('[data-node-id="load"] [data-node-state="error"]')).toContain('重新生成');
    expect(await app.text('[data-node-id="err"] [data-node-state="error"]')).toContain('<img src=x');
    expect(await app.session.execute<number>(`return document.querySelectorAll('[data-node-id="err"] img').length`)).toBe(0);
    expect(await app.text('[data-node-id="plug"] [data-missing-plugin]')).toContain('sketchpad');
    await app.screenshot('canvas-kinds');
  });
});
