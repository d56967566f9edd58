// The route's top bar, canvas toolbar and zoom controls render only for what they show: a batch
// of node edits renders none of them, and the operations they kept still act on the latest state.
import 'fake-indexeddb/auto';

import { act, fireEvent, waitFor } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { registerBuiltinNodeTypes } from '../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode } from '../canvas-model/types';
import { useSidePanelStore } from '../canvas-panels/side-panel/sidePanelStore';
import { canvasRouteSlots } from './canvasRouteSlots';
import type { CanvasPageApi } from './pageApi';
import { openCanvasPage } from './pageTestKit';

const rendered = vi.hoisted(() => ({ topBar: 0, toolbar: 0, zoom: 0 }));
vi.mock('../canvas-panels/top-bar/CanvasTopBar', async (original) => {
  const m = await original<typeof import('../canvas-panels/top-bar/CanvasTopBar')>();
  return { ...m, CanvasTopBar: (p: Parameters<typeof m.CanvasTopBar>[0]) => ((rendered.topBar += 1), m.CanvasTopBar(p)) };
});
vi.mock('../canvas-panels/toolbar/CanvasToolbar', async (original) => {
  const m = await original<typeof import('../canvas-panels/toolbar/CanvasToolbar')>();
  return { ...m, CanvasToolbar: (p: Parameters<typeof m.CanvasToolbar>[0]) => ((rendered.toolbar += 1), m.CanvasToolbar(p)) };
});
vi.mock('../canvas-panels/zoom/ZoomControls', async (original) => {
  const m = await original<typeof import('../canvas-panels/zoom/ZoomControls')>();
  return { ...m, ZoomControls: (p: Parameters<typeof m.ZoomControls>[0]) => ((rendered.zoom += 1), m.ZoomControls(p)) };
});

registerBuiltinNodeTypes();

const at = (id: string, x: number): CanvasNode => ({ id, type: 'text', title: id, position: { x, y: 0 }, width: 200, height: 120, metadata: { content: id } });
const link = (from: string, to: string): CanvasConnection => ({ id: `${from}-${to}`, fromNodeId: from, toNodeId: to });
const reset = () => Object.assign(rendered, { topBar: 0, toolbar: 0, zoom: 0 });

beforeEach(reset);
afterEach(() => vi.restoreAllMocks());

describe('the slots of the canvas route', { timeout: 20000 }, () => {
  it('render none of the top bar, toolbar and zoom controls for node edits, new nodes and connections', async () => {
    const api = await openCanvasPage([at('a', 0), at('b', 300), at('c', 600)], canvasRouteSlots);
    await waitFor(() => expect(document.querySelector('[data-canvas-toolbar]')).not.toBeNull());
    reset();
    const before = api();
    act(() => {
      api().setNodes((prev) => [...prev.map((n) => ({ ...n, metadata: { ...n.metadata, prompt: 'fog' } })), at('d', 900)]);
      api().setConnections(() => [link('a', 'b'), link('b', 'c')]);
    });
    expect(api().nodes).toHaveLength(4);
    // A new api with the new data, the same operations.
    expect(api()).not.toBe(before);
    for (const key of ['undo', 'addNodeAt', 'setNodes', 'zoomTo', 'commitTitleEditing'] as const) expect(api()[key]).toBe(before[key]);
    expect(rendered).toEqual({ topBar: 0, toolbar: 0, zoom: 0 });
    // What they show still reaches them: the undo button once the batch has settled into a step
    // (a timer, so it lands whenever the machine gets to it), then the tool and the zoom.
    await waitFor(() => expect(api().canUndo).toBe(true));
    expect(rendered.topBar).toBeGreaterThan(0);
    reset();
    act(() => api().setCanvasTool('select'));
    expect(rendered.toolbar).toBeGreaterThan(0);
    act(() => api().zoomTo(2));
    await waitFor(() => expect(rendered.zoom).toBeGreaterThan(0));
    expect(rendered.topBar).toBe(0);
  });

  it("keeps operations that act on the page's latest state: a text node added from the toolbar after a pan lands in the new view", async () => {
    const api = await openCanvasPage([at('a', 0)], canvasRouteSlots);
    await waitFor(() => expect(document.querySelector('[data-canvas-toolbar]')).not.toBeNull());
    const before = api().viewCenterWorld();
    reset();
    act(() => api().setViewport({ x: -5000, y: -3000, k: 1 }));
    expect(rendered.toolbar).toBe(0);
    const centre = api().viewCenterWorld();
    expect(centre.x - before.x).toBe(5000);
    fireEvent.click(document.querySelector('[data-canvas-toolbar] [data-toolbar-item="tool-text"]')!);
    await waitFor(() => expect(api().nodes).toHaveLength(2));
    const added = api().nodes[1];
    // Centred on the view's centre as the page saw it at the press, not at the toolbar's last render.
    expect(Math.abs(added.position.x + added.width / 2 - centre.x)).toBeLessThan(400);
    expect([...api().selectedNodeIds]).toEqual([added.id]);
  });

  it("shows a batch on the canvas and in the side panel's node list in the same commit", async () => {
    // jsdom lays nothing out: the list's scroll area gets a height, or it would mount no row.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.hasAttribute('data-node-list-scroll') ? 520 : 0;
    });
    useSidePanelStore.getState().openPanel();
    // What the page's commit shows: the new node on the canvas, and whether its list row is there too.
    const commits: Array<{ onCanvas: boolean; inList: boolean }> = [];
    function Probe({ api }: { api: CanvasPageApi }) {
      useLayoutEffect(() => {
        commits.push({ onCanvas: api.nodes.some((n) => n.id === 'd'), inList: !!document.querySelector('[data-node-list] [data-node-row="d"]') });
      });
      return null;
    }
    const api = await openCanvasPage([at('a', 0), at('b', 300)], { ...canvasRouteSlots, zoomControls: (a) => <Probe api={a} /> });
    await waitFor(() => expect(document.querySelector('[data-node-list] [data-node-row="b"]')).not.toBeNull());
    commits.length = 0;
    act(() => api().setNodes((prev) => [...prev, at('d', 900)]));
    expect(commits.find((c) => c.onCanvas)).toEqual({ onCanvas: true, inList: true });
    expect(document.querySelector('[data-node-list]')).toHaveAttribute('data-node-list-rows', '3');
    await waitFor(() => expect(document.querySelector('[data-node-list] [data-node-row="d"]')).not.toBeNull());
  });
});
