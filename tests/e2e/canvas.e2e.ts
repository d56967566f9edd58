import { execFileSync } from 'node:child_process';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import {
  centreOf as centre,
  chord,
  createProject,
  doubleClickEvent,
  dragBy,
  dragTo,
  flushSaves,
  hover,
  Keys,
  motionEnded,
  nextFrames,
  node,
  openCanvas,
  pageState,
  pictureSettled,
  rectOf,
  storedNodes,
  waitForCanvas,
  withoutSidePanel,
} from './support/canvas';

describe('the canvas page', () => {
  let app: AppDriver;
  let id: string;

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/canvas');
    await withoutSidePanel(app);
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
    // The entry to go back to, fully loaded before the next load starts: under load, going back
    // from the replaced entry has landed on the entry before this one.
    await app.open('/canvas');
    await app.session.waitFor(() => app.session.execute<boolean>('return document.readyState === "complete";'), { what: 'the project list loaded' });
    await app.open('/canvas/no-such-project');
    await app.session.waitFor(async () => (await app.session.currentUrl()).endsWith('/canvas'), { what: 'redirect to /canvas' });
    // The unknown entry was replaced: going back leaves the canvas routes.
    await app.session.execute('history.back()');
    let url = '';
    await app.session
      .waitFor(
        async () => {
          url = await app.session.currentUrl();
          return (!url.includes('no-such-project') && url.endsWith('/canvas')) || undefined;
        },
        {
          what: 'back to the previous entry',
          // Going back loads that page's document again: its first chunk is compiled anew.
          timeoutMs: 120_000,
        },
      )
      .catch((error: Error) => {
        throw new Error(`${error.message} (at ${url})`);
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

    await app.session.waitFor(() => pageState<boolean>(app, 'api.canUndo'), { what: 'the move to be recorded' });
    await chord(app, [Keys.Ctrl, 'z']);
    await app.session.waitFor(() => pageState<boolean>(app, 'api.canRedo'), { what: 'the undo' });
    const undone = await pageState<typeof moved>(app, 'api.nodes');
    expect([pos(undone, 'a'), pos(undone, 'b')]).toEqual([
      { x: 100, y: 100 },
      { x: 600, y: 100 },
    ]);
    await chord(app, [Keys.Ctrl, Keys.Shift, 'z']);
    await app.session.waitFor(async () => !(await pageState<boolean>(app, 'api.canRedo')), { what: 'the redo' });
    expect(pos(await pageState<typeof moved>(app, 'api.nodes'), 'a')).toEqual({ x: 300, y: 200 });

    // Written before the reload: the store holds the redone positions, then its write is committed.
    await app.session.waitFor(async () => pos(await storedNodes(app, id), 'a')?.x === 300, { what: 'the store to take the redone move' });
    await flushSaves(app);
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
      // The drop is handled at the release; what it adds is drawn by the next frames.
      await nextFrames(app);
    };
    await connectOnce();
    await app.session.waitFor(async () => (await app.session.execute<number>(`return document.querySelectorAll('[data-connection-id]').length`)) > 0, { what: 'the connection' });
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
    // The grid follows the zoom: 48 units a cell.
    const cell = await app.session.execute<string>(`return document.querySelector('[data-canvas-grid]').style.backgroundSize;`);
    expect(parseFloat(cell)).toBeCloseTo(48 * after.k, 3);

    await app.session.execute(
      `document.querySelector('[data-node-id="c"] [data-canvas-no-zoom]').dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));`,
    );
    // A zoom would be painted within the next frame and rendered with it.
    await nextFrames(app);
    expect((await pageState<{ k: number }>(app, 'api.viewportRef.current')).k).toBe(after.k);
    expect((await pageState<{ k: number }>(app, 'api.viewport')).k).toBe(after.k);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.zoomTo(1)`);
    await app.session.execute(`const api = window.__velmoraE2E.canvasPage.current; api.setSelectedNodeIds(new Set());`);
  });

  it('keeps a far node out of the DOM until the view is panned near it', async () => {
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.resetView()`);
    await app.session.waitFor(() => pageState<boolean>(app, 'api.viewport.k === 1 && api.viewport.x === api.viewportRef.current.x && api.viewport.y === api.viewportRef.current.y'), {
      what: 'the reset view to render',
    });
    await nextFrames(app);
    // Reset puts the origin at the surface centre, so x 2000 lies well past the culling margin.
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`)).toBe(false);
    const surface = await rectOf(app, '[data-canvas-surface]');
    const before = await pageState<{ x: number }>(app, 'api.viewport');
    // From an empty spot of the background (the pan tool is the default).
    await dragBy(app, { x: surface.x + surface.width - 60, y: surface.y + 100 }, -700, 0, 10);
    // The page takes the view into its state after the release; a busy page may need a moment.
    await app.session
      .waitFor(async () => (Math.abs((await pageState<{ x: number }>(app, 'api.viewport')).x - (before.x - 700)) < 0.5 ? true : undefined), { what: 'the panned view', timeoutMs: 3000 })
      .catch(() => undefined);
    expect((await pageState<{ x: number }>(app, 'api.viewport')).x).toBeCloseTo(before.x - 700, 0);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`)).toBe(false);
    await dragBy(app, { x: surface.x + surface.width - 60, y: surface.y + 100 }, -700, 0, 10);
    await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="far"]')`), { what: 'the far node once near' });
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
    await app.session.waitFor(() => pageState<boolean>(app, 'api.isMiniMapOpen && api.selectedNodeIds.has("i1")'), { what: 'the mini map and the selection' });
    await motionEnded(app);
    // The loading node was stored as running, so it opens as interrupted.
    expect(await app.text('[data-node-id="load"] [data-node-state="error"]')).toContain('重新生成');
    expect(await app.text('[data-node-id="err"] [data-node-state="error"]')).toContain('<img src=x');
    expect(await app.session.execute<number>(`return document.querySelectorAll('[data-node-id="err"] img').length`)).toBe(0);
    expect(await app.text('[data-node-id="plug"] [data-missing-plugin]')).toContain('sketchpad');
    await app.screenshot('canvas-kinds');
  });
  it('opens the image details on a double click on an image node or a batch card, fitted to the window', async () => {
    const picture = (w: number, h: number, from: string, to: string, label: string) =>
      app.session.execute<string>(
        `const [w, h, from, to, label] = arguments; const c = document.createElement('canvas'); c.width = w; c.height = h; const g = c.getContext('2d');
         const grad = g.createLinearGradient(0, 0, w, h); grad.addColorStop(0, from); grad.addColorStop(1, to);
         g.fillStyle = grad; g.fillRect(0, 0, w, h); g.fillStyle = '#fff'; g.font = '120px sans-serif'; g.fillText(label, w / 3, h / 2);
         return c.toDataURL('image/png');`,
        [w, h, from, to, label],
      );
    const tall = await picture(1200, 1600, '#0ea5e9', '#1e1b4b', 'tall');
    const wide = await picture(1600, 900, '#f97316', '#831843', 'wide');
    const previewId = await createProject(app, {
      title: 'Preview',
      nodes: [
        node({
          id: 'pic',
          type: 'image',
          x: 100,
          y: 100,
          title: 'Harbour',
          metadata: { status: 'success', content: tall, primaryImageId: 'p1', images: [{ id: 'p1', status: 'success', content: tall }, { id: 'p2', status: 'success', content: wide }] },
        }),
      ],
    });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${previewId}`]);
    await waitForCanvas(app, previewId);
    const shown = () =>
      app.session.execute<{ title: string; src: string; alt: string; height: number; width: number; winH: number; winW: number } | null>(
        `const img = document.querySelector('img[data-image-preview]'); if (!img || !img.complete || !img.getBoundingClientRect().height) return null;
         const r = img.getBoundingClientRect();
         return { title: document.querySelector('.ant-modal-title')?.textContent ?? '', src: img.getAttribute('src'), alt: img.alt, height: r.height, width: r.width, winH: innerHeight, winW: innerWidth };`,
      );
    const doubleClickForDialog = async (css: string) => {
      await doubleClickEvent(app, css);
      await app.session.waitFor(async () => Boolean(await pageState<unknown>(app, 'api.dialog')) || undefined, { what: 'the dialog state' });
    };
    // Opening stores the pictures and shows them from storage: compare with what the node holds.
    const held = await pageState<{ content: string; images: Array<{ content: string }> }>(app, `api.nodes.find((n) => n.id === 'pic').metadata`);
    await doubleClickForDialog('[data-node-id="pic"] [data-node-frame]');
    const first = (await app.session.waitFor(shown, { what: 'the image details dialog' }))!;
    expect(first).toMatchObject({ title: '图片详情', src: held.content, alt: 'Harbour' });
    expect(first.height).toBeLessThanOrEqual(first.winH * 0.8 + 1);
    expect(first.width / first.height).toBeCloseTo(1200 / 1600, 2);
    await motionEnded(app, 'the dialog to open');
    await app.screenshot('canvas-image-preview');
    await chord(app, ['\uE00C']);
    await app.session.waitFor(async () => ((await pageState<unknown>(app, 'api.dialog')) === null ? true : undefined), { what: 'Escape to close the dialog' });

    await app.session.execute(`document.querySelector('[data-node-id="pic"] button[aria-label]:not([title])').click(); return true;`);
    await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-batch-card="p2"]');`), { what: 'the batch cards' });
    await motionEnded(app, 'the batch to open');
    await doubleClickForDialog('[data-batch-card="p2"]');
    const card = (await app.session.waitFor(async () => {
      const s = await shown();
      return s?.src === held.images[1].content ? s : undefined;
    }, { what: 'the batch card in the dialog' }))!;
    expect(card.width).toBeLessThanOrEqual(card.winW);
    expect(card.width / card.height).toBeCloseTo(1600 / 900, 2);
  });

  it('moves only the dragged view and its connection during a drag, and writes the positions at the drop', async () => {
    const dragId = await createProject(app, {
      title: 'Drag frames',
      nodes: [
        node({ id: 'd1', type: 'text', x: 100, y: 100, metadata: { content: 'one' } }),
        node({ id: 'd2', type: 'text', x: 600, y: 100, metadata: { content: 'two' } }),
        node({ id: 'd3', type: 'text', x: 100, y: 450, metadata: { content: 'three' } }),
      ],
      connections: [{ id: 'dc', fromNodeId: 'd1', toNodeId: 'd2' }],
    });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${dragId}`]);
    await waitForCanvas(app, dragId);
    const out = await app.session.evalAsync<Record<string, unknown>>(
      `const api = () => window.__velmoraE2E.canvasPage.current;
       const stats = window.__velmoraE2E.canvasRenderStats;
       const store = window.__velmoraE2E.canvasStore;
       const view = () => document.querySelector('[data-node-id="d1"]');
       const rect = (css) => { const r = document.querySelector(css).getBoundingClientRect(); return [r.x, r.y]; };
       // What is drawn of the connection: its own paths when visible, else the drag layer's copy.
       const drawn = () => [...document.querySelectorAll('[data-connection-path="dc"], [data-drag-connections] path')].filter((p) => getComputedStyle(p).visibility !== 'hidden').map((p) => p.getAttribute('d'));
       const hit = () => document.querySelector('[data-connection-id="dc"]').getAttribute('d');
       const paths = () => [...drawn(), hit()];
       const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const [x0, y0] = rect('[data-node-id="d1"]');
       const other0 = rect('[data-node-id="d3"]');
       const path0 = paths()[0];
       view().querySelector('[data-node-frame]').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: x0 + 40, clientY: y0 + 40, button: 0, buttons: 1, pointerId: 1 }));
       // What the press itself renders and writes (the selection) may take more than two frames
       // on a busy machine: the count starts once a frame pair passes with neither.
       for (let seen = null; ; ) {
         await frames();
         if (seen && seen.views === stats.nodeViews && store.getState().projects === seen.projects) break;
         seen = { views: stats.nodeViews, projects: store.getState().projects };
       }
       const views = stats.nodeViews;
       let writes = 0;
       const stop = store.subscribe((s, p) => { if (s.projects !== p.projects) writes += 1; });
       for (let i = 1; i <= 5; i += 1) {
         window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x0 + 40 + i * 30, clientY: y0 + 40 + i * 15, buttons: 1, pointerId: 1 }));
         await frames();
       }
       const [x1, y1] = rect('[data-node-id="d1"]');
       const during = { moved: [x1 - x0, y1 - y0], paths: paths(), renders: stats.nodeViews - views, writes, state: api().nodes.find((n) => n.id === 'd1').position, other: rect('[data-node-id="d3"]') };
       stop();
       window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: x0 + 40 + 150, clientY: y0 + 40 + 75, pointerId: 1 }));
       await frames();
       const [x2, y2] = rect('[data-node-id="d1"]');
       return { path0, other0, during, after: { moved: [x2 - x0, y2 - y0], paths: paths(), state: api().nodes.find((n) => n.id === 'd1').position, transform: view().style.transform } };`,
    );
    const during = out.during as { moved: number[]; paths: string[]; renders: number; writes: number; state: unknown; other: number[] };
    const after = out.after as { moved: number[]; paths: string[]; state: unknown; transform: string };
    expect(during.moved).toEqual([150, 75]);
    // The connection follows on screen (one drawn path); its hit path catches up at the drop.
    expect(during.paths).toHaveLength(2);
    expect(during.paths[0]).not.toBe(out.path0);
    // No node view rendered, nothing reached the store and the state keeps the start until the drop.
    expect(during.renders).toBe(0);
    expect(during.writes).toBe(0);
    expect(during.state).toEqual({ x: 100, y: 100 });
    expect(during.other).toEqual(out.other0);
    expect(after.moved).toEqual([150, 75]);
    expect(after.state).toEqual({ x: 250, y: 175 });
    expect(after.transform).toBe('');
    expect(after.paths).toEqual([during.paths[0], during.paths[0]]);
  });

  it('keeps loading and error texts legible when zoomed out, in steps never smaller than the exact size', async () => {
    const legibleId = await createProject(app, {
      title: 'Legible',
      viewport: { x: 100, y: 100, k: 1 },
      nodes: [node({ id: 'e1', type: 'image', x: 0, y: 0, metadata: { status: 'error', errorDetails: 'quota exceeded' } })],
    });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${legibleId}`]);
    await waitForCanvas(app, legibleId);
    for (const k of [1, 0.5, 0.25, 0.1, 2]) {
      const size = await app.session.evalAsync<number>(
        `window.__velmoraE2E.canvasPage.current.zoomTo(args[0]);
         await new Promise((r) => requestAnimationFrame(r));
         return parseFloat(getComputedStyle(document.querySelector('[data-node-id="e1"] [data-node-state="error"] > div')).fontSize);`,
        [k],
      );
      const exact = 12 / Math.min(Math.max(k, 0.18), 1);
      expect(size).toBeGreaterThanOrEqual(exact - 0.01);
      expect(size).toBeLessThanOrEqual(exact * 1.15 + 0.01);
    }
  });

  it('writes edits made before a route change to their own project, never into the next one', async () => {
    const a = await createProject(app, { title: 'Switch A', viewport: { x: 10, y: 10, k: 1 }, nodes: [node({ id: 'a1', type: 'text', x: 0, y: 0 })] });
    const b = await createProject(app, { title: 'Switch B', viewport: { x: 20, y: 20, k: 1 }, nodes: [node({ id: 'b1', type: 'text', x: 0, y: 0 })] });
    await app.session.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${a}`]);
    await waitForCanvas(app, a);
    const ids = () => pageState<string[]>(app, 'api.nodes.map((n) => n.id)');
    // An edit and a zoom in A, and in the same task the route moves on to B under the same page.
    await app.session.execute(
      `const api = window.__velmoraE2E.canvasPage.current;
       api.setNodes((nodes) => [...nodes, { ...nodes[0], id: 'a2', position: { x: 400, y: 0 } }]);
       api.zoomTo(0.5);
       window.__velmoraE2E.router.navigate(arguments[0]);`,
      [`/canvas/${b}`],
    );
    await waitForCanvas(app, b);
    expect(await ids()).toEqual(['b1']);
    // B's history starts empty: an undo brings nothing of A back.
    await chord(app, [Keys.Ctrl, 'z']);
    // An undo would be shown by the next frames.
    await nextFrames(app);
    expect(await ids()).toEqual(['b1']);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setNodes((nodes) => [...nodes, { ...nodes[0], id: 'b2', position: { x: 400, y: 0 } }]);`);
    await app.session.waitFor(async () => (await ids()).includes('b2'), { what: 'the edit in B' });
    // Creating a project from the canvas is the same kind of route change.
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.createProjectFromCanvas()`);
    const c = (await app.session.waitFor(async () => {
      const url = await app.session.currentUrl();
      const last = url.split('/').pop();
      return last && last !== b ? last : undefined;
    }, { what: 'the new project route' })) as string;
    await waitForCanvas(app, c);
    expect(await ids()).toEqual([]);
    // Once the store holds both projects' edits and has committed its write, from storage after a reload.
    await app.session.waitFor(
      () =>
        app.session.execute<boolean>(
          `const ps = window.__velmoraE2E.canvasStore.getState().projects; const of = (id) => ps.find((p) => p.id === id);
           return of(arguments[0])?.viewport.k === 0.5 && of(arguments[0]).nodes.length === 2 && of(arguments[1])?.nodes.length === 2;`,
          [a, b],
        ),
      { what: 'the store to hold the edits of A and B' },
    );
    await flushSaves(app);
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, c);
    const stored = await app.session.execute<Array<{ id: string; nodes: Array<{ id: string }>; viewport: { x: number; y: number; k: number } }>>(
      `return window.__velmoraE2E.canvasStore.getState().projects.filter((p) => arguments[0].includes(p.id)).map((p) => ({ id: p.id, nodes: p.nodes, viewport: p.viewport }));`,
      [[a, b, c]],
    );
    const of = (pid: string) => stored.find((p) => p.id === pid);
    expect(of(a)?.nodes.map((n) => n.id)).toEqual(['a1', 'a2']);
    expect(of(a)?.viewport.k).toBe(0.5);
    expect(of(b)?.nodes.map((n) => n.id)).toEqual(['b1', 'b2']);
    expect(of(b)?.viewport).toEqual({ x: 20, y: 20, k: 1 });
    expect(of(c)?.nodes).toEqual([]);
  });
  it('keeps the top bar and the other screen-placed controls above every node view', async () => {
    // Nodes whose frames and title labels lie under both halves of the top bar, one selected.
    const under = await createProject(app, {
      title: 'Under the bar',
      nodes: [
        node({ id: 'u1', type: 'text', x: 100, y: 40, width: 420, metadata: { content: 'Under the left bar', status: 'idle' } }),
        node({ id: 'u2', type: 'text', x: 900, y: 40, width: 360, metadata: { content: 'Under the right bar', status: 'idle' } }),
      ],
      viewport: { x: 0, y: 0, k: 1 },
    });
    await openCanvas(app, under);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['u1', 'u2']));`);
    await app.session.waitFor(() => pageState<boolean>(app, 'api.selectedNodeIds.size === 2'), { what: 'the selection' });
    await motionEnded(app);
    await app.screenshot('canvas-top-bar-over-nodes');
    // Painting, not only hit-testing: u1's title label lies under the left bar, whose 90 %
    // opaque background must dim it; drawn over the bar it shows at full brightness. The bar's
    // own controls (the project title sits right there) are hidden for this shot, so that only
    // its background lies over the label.
    await app.session.execute(`const st = document.createElement('style'); st.id = 'bare-bar'; st.textContent = '[data-canvas-top-bar-left] > * { visibility: hidden !important; }'; document.head.append(st);`);
    await pictureSettled(app);
    const shot = await app.screenshot('canvas-top-bar-over-nodes-bare');
    await app.session.execute(`document.getElementById('bare-bar').remove();`);
    const label = await app.session.execute<{ x: number; y: number; w: number; h: number; bar: number }>(
      `const l = document.querySelector('[data-node-id="u1"] [data-node-title]').getBoundingClientRect();
       const bar = document.querySelector('[data-canvas-top-bar-left]').getBoundingClientRect();
       const top = Math.max(l.top, bar.top + 2), bottom = Math.min(l.bottom, bar.bottom - 2);
       return { x: Math.round(l.left), y: Math.round(top), w: Math.round(Math.min(l.width, 40)), h: Math.round(bottom - top), bar: bar.bottom };`,
    );
    expect(label.h).toBeGreaterThan(4);
    const pixels = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', shot, '-vf', `crop=${label.w}:${label.h}:${label.x}:${label.y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
    expect(Math.max(...pixels)).toBeLessThan(110);
    const covered = await app.session.execute<string[]>(
      `const out = [];
       for (const control of document.querySelectorAll('[data-canvas-top-bar] button, [data-canvas-top-bar] a, [data-canvas-toolbar] button, [data-zoom-controls] button')) {
         const r = control.getBoundingClientRect();
         if (r.width === 0) continue;
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         if (!hit || !(hit === control || control.contains(hit))) out.push((control.getAttribute('aria-label') || control.textContent) + ' under ' + (hit?.closest('[data-node-id]')?.getAttribute('data-node-id') ?? hit?.tagName));
       }
       return out;`,
    );
    expect(covered).toEqual([]);
    const titles = await app.session.execute<number>(`return document.querySelectorAll('[data-node-id="u1"] [data-node-title], [data-node-id="u2"] [data-node-title]').length`);
    expect(titles).toBe(2);
  });
});
