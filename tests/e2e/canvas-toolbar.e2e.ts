// The fixed controls around the canvas in the real window: the bottom toolbar and its popovers,
// the top bar with its menu, title and shortcuts, the zoom bar, the create menus and the
// context menu; links out reach the profile's browser.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { centreOf, clickAt, createProject, doubleClickUntil, flushSaves, motionEnded, nextFrames, node, openCanvas, pageState, rectOf, typeText, waitForCanvas, withoutSidePanel } from './support/canvas';
import { profileWithRecordingBrowser, readOpened, waitUntil } from './support/recording-browser';

const DOCS = 'https://docs.tarnwick.com/velmora-canvas';
const pointer = (actions: unknown[]) => ({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions });

describe('the canvas toolbar, top bar, menus and zoom', () => {
  let app: AppDriver;
  let opened: string;
  let id: string;

  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
  const waitFor = (css: string, what = css) => app.session.waitFor(() => exists(css), { what });
  const waitGone = (css: string, what = `${css} to go`) => app.session.waitFor(async () => !(await exists(css)), { what });
  const press = async (css: string) => {
    await waitFor(css);
    await clickAt(app, ...(Object.values(centreOf(await rectOf(app, css))) as [number, number]));
  };
  const nodeCount = () => pageState<number>(app, 'api.nodes.length');
  const setTheme = (theme: 'dark' | 'light') => app.session.execute('window.__velmoraE2E.themeStore.getState().setTheme(arguments[0]);', [theme]);
  const percent = () => app.session.execute<string>('return document.querySelector("[data-zoom-percent]").textContent;');
  const storedTitle = () => app.session.execute<string>('return window.__velmoraE2E.canvasStore.getState().projects.find((p) => p.id === arguments[0]).title;', [id]);
  const shownTitle = () => app.session.execute<string>('return document.querySelector("[data-canvas-title]")?.textContent ?? "";');
  const menuItems = () =>
    app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-dropdown:not(.ant-dropdown-hidden) [data-canvas-menu-item]')].map((e) => e.dataset.canvasMenuItem);`);

  beforeAll(async () => {
    const profile = profileWithRecordingBrowser('canvas-toolbar');
    opened = profile.opened;
    app = await AppDriver.launch({ home: profile.home, signedIn: true });
    await app.open('/canvas');
    // The screen points below assume the whole width for the canvas.
    await withoutSidePanel(app);
    id = await createProject(app, {
      title: 'Toolbar board',
      nodes: [
        node({ id: 'img', type: 'image', x: 80, y: 160, width: 300, height: 220 }),
        node({ id: 'txt', type: 'text', x: 520, y: 160, metadata: { content: 'a prompt', status: 'idle' } }),
      ],
      connections: [{ id: 'c1', fromNodeId: 'img', toNodeId: 'txt' }],
      viewport: { x: 0, y: 0, k: 1 },
    });
    await openCanvas(app, id);
  }, 120_000);
  afterAll(async () => {
    await app?.close();
  });

  it('adds a node from the toolbar, and undo takes it away again', async () => {
    expect(await nodeCount()).toBe(2);
    await press('[data-toolbar-item="tool-text"]');
    await app.session.waitFor(async () => (await nodeCount()) === 3, { what: 'the added text node' });
    const added = await pageState<{ type: string; selected: boolean }>(app, '({ type: api.nodes[2].type, selected: api.selectedNodeIds.has(api.nodes[2].id) })');
    expect(added).toEqual({ type: 'text', selected: true });
    // The delete button shows only while something is selected.
    expect(await exists('[data-toolbar-item="tool-delete"]')).toBe(true);
    await app.session.waitFor(() => pageState<boolean>(app, 'api.canUndo'), { what: 'the step to be recorded' });
    await press('[data-toolbar-item="tool-undo"]');
    await app.session.waitFor(async () => (await nodeCount()) === 2, { what: 'the undo' });
    await waitGone('[data-toolbar-item="tool-delete"]', 'the delete button to go with the selection');
  });

  it('opens the create menu where the empty canvas is double-clicked, and creates there', async () => {
    await app.session.execute('window.__velmoraE2E.canvasPage.current.zoomTo(1)');
    await app.session.waitFor(async () => (await pageState<number>(app, 'api.viewport.k')) === 1, { what: 'the view at 100%' });
    const surface = await rectOf(app, '[data-canvas-surface]');
    // Where the whole menu fits: near the window's edge it moves back inside (a case of its own).
    const spot = { x: surface.x + 900, y: surface.y + 150 };
    await doubleClickUntil(app, spot, () => exists('[data-create-node-menu]'), 'the create menu');
    const menu = await rectOf(app, '[data-create-node-menu]');
    const k = await pageState<number>(app, 'api.viewport.k');
    expect(Math.abs(menu.width - 300 * k)).toBeLessThan(1);
    expect(Math.abs(menu.x - spot.x)).toBeLessThan(2);
    expect(Math.abs(menu.y - spot.y)).toBeLessThan(2);
    const rows = await app.session.execute<string[]>(`return [...document.querySelectorAll('[data-create-node-menu] [data-create-menu-item]')].map((e) => e.dataset.createMenuItem);`);
    expect(rows).toEqual(['text', 'image', 'video', 'audio', 'config', 'group']);
    await app.screenshot('canvas-create-menu');
    // A wheel over the menu scrolls it, not the view.
    const before = await pageState<number>(app, 'api.viewport.k');
    await app.session.execute(
      `document.querySelector('[data-create-node-menu] [data-create-menu-item="video"]').dispatchEvent(new WheelEvent('wheel', { deltaY: -200, bubbles: true, cancelable: true }));`,
    );
    // A zoom would be painted within the next frame and rendered with it.
    await nextFrames(app);
    expect(await pageState<number>(app, 'api.viewportRef.current.k')).toBe(before);
    expect(await pageState<number>(app, 'api.viewport.k')).toBe(before);
    const world = await pageState<{ x: number; y: number }>(app, `api.screenToWorld(${spot.x}, ${spot.y})`);
    await press('[data-create-node-menu] [data-create-menu-item="image"]');
    await waitGone('[data-create-node-menu]');
    const made = await pageState<{ type: string; position: { x: number; y: number }; width: number; height: number }>(app, 'api.nodes[api.nodes.length - 1]');
    expect(made.type).toBe('image');
    // The new node sits at the pressed world point (its centre or corner, as creation places it).
    const corner = Math.hypot(made.position.x - world.x, made.position.y - world.y);
    const centre = Math.hypot(made.position.x + made.width / 2 - world.x, made.position.y + made.height / 2 - world.y);
    expect(Math.min(corner, centre)).toBeLessThan(2);
    // A press elsewhere closes the menu without creating anything.
    await doubleClickUntil(app, { x: surface.x + 700, y: surface.y + 560 }, () => exists('[data-create-node-menu]'), 'the create menu again');
    const count = await nodeCount();
    await clickAt(app, surface.x + 400, surface.y + 600);
    await waitGone('[data-create-node-menu]', 'the menu to close on an outside press');
    expect(await nodeCount()).toBe(count);
  });

  it('shows 250% with the slider at 250, and 100% after reset', async () => {
    const rail = await rectOf(app, '[data-zoom-controls] .ant-slider');
    // Near 250 with a press on the rail, then exactly there with the arrow keys on the handle.
    await clickAt(app, rail.x + (rail.width * (250 - 5)) / 495, rail.y + rail.height / 2);
    const now = Number(await app.session.execute<string>('return document.querySelector("[data-zoom-controls] .ant-slider-handle").getAttribute("aria-valuenow");'));
    const delta = 250 - now;
    const key = delta > 0 ? '\uE014' : '\uE012';
    await app.session.execute('document.querySelector("[data-zoom-controls] .ant-slider-handle").focus();');
    await app.session.performActions([{ type: 'key', id: 'keyboard', actions: Array.from({ length: Math.abs(delta) }, () => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]).flat() }]);
    await app.session.waitFor(async () => (await percent()) === '250%', { what: 'the 250% label' });
    expect(await pageState<number>(app, 'api.viewport.k')).toBe(2.5);
    await app.screenshot('canvas-zoom-250');
    // The slider's top end is 500 however far it is pushed.
    await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE010' }, { type: 'keyUp', value: '\uE010' }] }]);
    await app.session.waitFor(async () => (await percent()) === '500%', { what: 'the 500% end' });
    await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE014' }, { type: 'keyUp', value: '\uE014' }] }]);
    // The slider answers a key in its own handler: the label would change by the next frames.
    await nextFrames(app);
    expect(await percent()).toBe('500%');
    await press('[data-zoom-control="reset"]');
    await app.session.waitFor(async () => (await percent()) === '100%', { what: 'the 100% label after reset' });
    expect(await pageState<number>(app, 'api.viewport.k')).toBe(1);
  });

  it('renames the project from its title, keeps it through a reload, and keeps the old title on blank or Escape', async () => {
    await app.session.execute('window.__velmoraE2E.canvasPage.current.resetView()');
    const title = await rectOf(app, '[data-canvas-title]');
    await doubleClickUntil(app, centreOf(title), () => exists('[data-canvas-title-input]'), 'the title field');
    expect(await app.session.execute<string>('return document.querySelector("[data-canvas-title-input]").value;')).toBe('Toolbar board');
    await app.session.execute('document.querySelector("[data-canvas-title-input]").select();');
    await typeText(app, 'Renamed board\uE007');
    await waitGone('[data-canvas-title-input]');
    await app.session.waitFor(async () => (await storedTitle()) === 'Renamed board', { what: 'the stored title' });

    // Only spaces, then Escape: the title stays.
    for (const finish of ['   \uE007', 'Escaped\uE00C']) {
      await doubleClickUntil(app, centreOf(await rectOf(app, '[data-canvas-title]')), () => exists('[data-canvas-title-input]'), 'the title field');
      await app.session.execute('document.querySelector("[data-canvas-title-input]").select();');
      await typeText(app, finish);
      await waitGone('[data-canvas-title-input]');
      expect(await storedTitle()).toBe('Renamed board');
      expect(await shownTitle()).toBe('Renamed board');
    }

    // A press on the canvas while editing commits what was typed.
    await doubleClickUntil(app, centreOf(await rectOf(app, '[data-canvas-title]')), () => exists('[data-canvas-title-input]'), 'the title field');
    await app.session.execute('document.querySelector("[data-canvas-title-input]").select();');
    await typeText(app, 'Board by press');
    const surface = await rectOf(app, '[data-canvas-surface]');
    await clickAt(app, surface.x + 1000, surface.y + 560);
    await waitGone('[data-canvas-title-input]');
    await app.session.waitFor(async () => (await storedTitle()) === 'Board by press', { what: 'the title committed by the press' });

    await flushSaves(app);
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, id);
    await app.session.waitFor(async () => (await shownTitle()) === 'Board by press', { what: 'the title after the reload' });
  });

  it('sends the documentation item of the canvas menu and the documentation button to the browser', async () => {
    const before = readOpened(opened).length;
    await press('[data-top-bar-button="menu"]');
    await app.session.waitFor(async () => (await menuItems()).length > 0, { what: 'the canvas menu' });
    expect(await menuItems()).toEqual(['home', 'docs', 'projects', 'new', 'delete', 'import', 'export', 'undo', 'redo']);
    // The menu grows in: press its row once it stands still.
    await motionEnded(app, 'the menu to grow in');
    await app.screenshot('canvas-top-bar-menu-dark');
    await press('.ant-dropdown:not(.ant-dropdown-hidden) [data-canvas-menu-item="docs"]');
    await waitUntil('the documentation address from the menu', () => readOpened(opened).length > before, 20_000);
    expect(readOpened(opened).slice(before)).toEqual([DOCS]);
    await press('[data-canvas-top-bar-right] a[href]');
    await waitUntil('the documentation address from the button', () => readOpened(opened).length > before + 1, 20_000);
    expect(readOpened(opened).slice(before)).toEqual([DOCS, DOCS]);
    // The window stayed on the canvas.
    expect(await app.session.execute<string>('return location.pathname;')).toBe(`/canvas/${id}`);
    // The app header's documentation button goes the same way.
    await app.open('/');
    await press('header [data-testid="header-actions"] a[href]');
    await waitUntil('the documentation address from the app header', () => readOpened(opened).length > before + 2, 20_000);
    expect(readOpened(opened).slice(before)).toEqual([DOCS, DOCS, DOCS]);
    expect(await app.session.execute<string>('return location.pathname;')).toBe('/');
    await openCanvas(app, id);
  });

  it('lists its rows in order on a node and on a connection', async () => {
    const frame = centreOf(await rectOf(app, '[data-node-id="img"] [data-node-frame]'));
    // WebKitWebDriver's right button leaves the button held for the page after a context menu
    // event (later presses arrive as chorded moves), so the menu's event is sent as the engine
    // would send it, at the pointer, and every other press stays real.
    const rightClick = async (p: { x: number; y: number }) => {
      await app.session.performActions([pointer([{ type: 'pointerMove', origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) }])]);
      await app.session.execute(
        `const [x, y] = arguments; document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }));`,
        [Math.round(p.x), Math.round(p.y)],
      );
    };
    const rows = () => app.session.execute<string[]>(`return [...document.querySelectorAll('[data-canvas-context-menu] [data-context-menu-row], [data-canvas-context-menu] [role=separator]')].map((e) => e.dataset.contextMenuRow ?? '|');`);
    const order = ['capture-first', 'capture-last', 'capture-current', '|', 'duplicate', 'delete'];
    await rightClick(frame);
    await waitFor('[data-canvas-context-menu="node"]');
    const menu = await rectOf(app, '[data-canvas-context-menu]');
    expect(Math.abs(menu.x - Math.round(frame.x))).toBeLessThan(2);
    expect(menu.width).toBeGreaterThanOrEqual(176);
    const onNode = await rows();
    // What the page offers, in the fixed order; Delete always last.
    expect(onNode.map((r) => order.indexOf(r))).toEqual([...onNode.map((r) => order.indexOf(r))].sort((a, b) => a - b));
    expect(onNode.at(-1)).toBe('delete');
    expect(onNode.some((r) => r.startsWith('capture'))).toBe(false);
    await app.screenshot('canvas-context-menu-node');
    // A press elsewhere on the window closes it.
    const surface = await rectOf(app, '[data-canvas-surface]');
    await clickAt(app, surface.x + 1100, surface.y + 600);
    await waitGone('[data-canvas-context-menu]');

    const path = await app.session.execute<{ x: number; y: number }>(
      `const p = document.querySelector('[data-connection-path="c1"]') ?? document.querySelector('[data-connection-id="c1"] path');
       const len = p.getTotalLength(); const mid = p.getPointAtLength(len / 2); const m = p.getScreenCTM();
       return { x: mid.x * m.a + m.e, y: mid.y * m.d + m.f };`,
    );
    await rightClick(path);
    await waitFor('[data-canvas-context-menu="connection"]', 'the connection menu');
    expect(await rows()).toEqual(['delete']);
    await app.screenshot('canvas-context-menu-connection');
    await press('[data-canvas-context-menu] [data-context-menu-row="delete"]');
    await app.session.waitFor(async () => (await pageState<number>(app, 'api.connections.length')) === 0, { what: 'the connection to go' });
    await waitGone('[data-canvas-context-menu]');
  });

  it('keeps its popovers exclusive, follows plug-in types at once, and is looked at in both themes', async () => {
    await app.session.execute('window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set())');
    expect(await exists('[data-toolbar-item="tool-extensions"]')).toBe(false);
    await app.session.execute(
      `window.__velmoraE2E.nodeRegistry.registerNodeTypes([
         { type: 'demo.sticky', title: 'Sticky note with a rather long title that is cut', defaultSize: { width: 240, height: 160 }, defaultMetadata: {}, icon: 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2" y="2" width="12" height="12" rx="2" fill="#f59e0b"/></svg>') },
         { type: 'demo.hidden', title: 'Hidden type', defaultSize: { width: 240, height: 160 }, defaultMetadata: {}, showInCreateMenu: false },
       ], 'demo-plugin');`,
    );
    await waitFor('[data-toolbar-item="tool-extensions"]', 'the extensions button without a reload');
    for (const theme of ['dark', 'light'] as const) {
      await setTheme(theme);
      await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.classList.contains("dark") === arguments[0];', [theme === 'dark']), { what: `the ${theme} theme` });
      await motionEnded(app, 'the theme colours to settle');
      await press('[data-toolbar-item="tool-extensions"]');
      await waitFor('[data-toolbar-popover="extensions"]');
      expect(await app.session.execute<string[]>(`return [...document.querySelectorAll('[data-extension-type]')].map((e) => e.dataset.extensionType);`)).toEqual(['demo.sticky']);
      await app.screenshot(`canvas-toolbar-extensions-${theme}`);
      await press('[data-toolbar-item="tool-style"]');
      await waitFor('[data-toolbar-popover="appearance"]');
      expect(await exists('[data-toolbar-popover="extensions"]')).toBe(false);
      await app.screenshot(`canvas-toolbar-appearance-${theme}`);
      // A press on the canvas closes it.
      const surface = await rectOf(app, '[data-canvas-surface]');
      await clickAt(app, surface.x + 1000, surface.y + 300);
      await waitGone('[data-toolbar-popover]');
      await app.screenshot(`canvas-top-bar-${theme}`);
      await press('[data-zoom-control="shortcuts"]');
      await waitFor('[data-shortcuts-dialog="zoom"]');
      await motionEnded(app, 'the dialog to open');
      expect(await app.session.execute<number>('return document.querySelectorAll("[data-shortcuts-dialog=zoom] [data-shortcut-row]").length;')).toBe(6);
      await app.screenshot(`canvas-zoom-shortcuts-${theme}`);
      await app.session.execute('document.querySelector(".ant-modal-close").click();');
      await waitGone('[data-shortcuts-dialog="zoom"]');
      await press('[data-canvas-top-bar-right] button[aria-label="快捷键"]');
      await waitFor('[data-shortcuts-dialog="canvas"]');
      await motionEnded(app, 'the dialog to open');
      expect(await app.session.execute<number>('return document.querySelectorAll("[data-shortcuts-dialog=canvas] [data-shortcut-row]").length;')).toBe(13);
      await app.screenshot(`canvas-shortcuts-${theme}`);
      await app.session.execute('document.querySelector(".ant-modal-close").click();');
      await waitGone('[data-shortcuts-dialog="canvas"]');
    }
    // The appearance popover's grid switch and image-info switch reach the page.
    await press('[data-toolbar-item="tool-style"]');
    await press('[data-toolbar-popover="appearance"] .ant-segmented-item:nth-child(1)');
    await app.session.waitFor(async () => (await pageState<string>(app, 'api.backgroundMode')) === 'dots', { what: 'the dots grid' });
    await press('[data-toolbar-popover="appearance"] .ant-switch');
    await app.session.waitFor(() => pageState<boolean>(app, 'api.showImageInfo'), { what: 'image info on' });
    await press('[data-theme-choice="dark"] button');
    await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.classList.contains("dark")'), { what: 'the dark theme' });
    // Removing the plug-in takes the button away again.
    await app.session.execute(`window.__velmoraE2E.nodeRegistry.unregisterNodeTypes('demo-plugin');`);
    await waitGone('[data-toolbar-item="tool-extensions"]');
  }, 120_000);

  it('gives the header buttons over the canvas a ground of their own, in the light theme too', async () => {
    // A wide text node right under the top bar: the buttons float over it.
    const board = await createProject(app, {
      title: 'Under the bar',
      nodes: [node({ id: 'wide', type: 'text', x: 0, y: 0, width: 1600, height: 240, metadata: { content: 'text under the header buttons', status: 'idle' } })],
      viewport: { x: 0, y: -20, k: 1 },
    });
    await openCanvas(app, board);
    for (const theme of ['light', 'dark'] as const) {
      await setTheme(theme);
      await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.classList.contains("dark") === arguments[0];', [theme === 'dark']), { what: `the ${theme} theme` });
      await app.session.performActions([pointer([{ type: 'pointerMove', duration: 0, x: 700, y: 600 }])]);
      const readGrounds = () =>
        app.session.execute<string[]>(
          `return [...document.querySelectorAll('[data-canvas-top-bar-right] [data-testid=header-actions] :is(button, a)')].map((b) => getComputedStyle(b).backgroundColor);`,
        );
      // Opaque enough to hide the node's text below (the toolbar panel colour, alpha .96); read
      // once the theme's colour transition has settled on it.
      const ground = theme === 'light' ? /^rgba\(251, 250, 247, 0\.96/ : /^rgba\(31, 29, 26, 0\.96/;
      await app.session.waitFor(async () => (await readGrounds()).every((g) => ground.test(g)), { what: `the ${theme} grounds` });
      const grounds = await readGrounds();
      expect(grounds.length).toBeGreaterThan(3);
      for (const g of grounds) expect(g).toMatch(ground);
      await app.screenshot(`canvas-header-buttons-${theme}`);
    }
  }, 120_000);
});
