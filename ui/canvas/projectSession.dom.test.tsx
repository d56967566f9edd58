// Switching projects while the canvas page stays mounted: saves and undo follow the loaded project.
import 'fake-indexeddb/auto';

import { act, render, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { createMemoryRouter, RouterProvider, useParams } from 'react-router-dom';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasNode, CanvasProject, ViewTransform } from '../canvas-model/types';
import type { CanvasSnapshot } from './editHistory';
import { announceReplacedProjects } from '../canvas-model/projectReplacements';
import { useProjectSession, viewportSaveDelayMs } from './useProjectSession';

const node = (id: string): CanvasNode => ({ id, type: 'text', title: id, position: { x: 0, y: 0 }, width: 100, height: 80, metadata: { content: id } });

const project = (id: string, nodes: CanvasNode[], viewport: ViewTransform): CanvasProject => ({
  id,
  title: id,
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
  nodes,
  connections: [],
  chatSessions: [],
  activeChatId: null,
  backgroundMode: 'lines',
  showImageInfo: false,
  viewport,
});

interface Handle {
  loadedId?: string;
  nodes: CanvasNode[];
  canUndo: boolean;
  setNodes(nodes: CanvasNode[]): void;
  setViewport(v: ViewTransform): void;
  undo(): void;
}
const handle = {} as Handle;

// The page's editing state reduced to what the session reads and writes.
function Harness() {
  const { id } = useParams();
  const [snapshot, setSnapshot] = useState<CanvasSnapshot>({ nodes: [], connections: [], chatSessions: [], activeChatId: null, backgroundMode: 'lines', showImageInfo: false });
  const [viewport, setViewport] = useState<ViewTransform>({ x: 0, y: 0, k: 1 });
  const session = useProjectSession({
    routeId: id,
    snapshot,
    viewport,
    dragging: false,
    onOpened: ({ viewport: v, ...s }) => {
      setSnapshot(s);
      setViewport(v);
    },
    onRestore: setSnapshot,
    onMissing: () => {},
  });
  Object.assign(handle, {
    loadedId: session.loaded ? session.loadedId : undefined,
    nodes: snapshot.nodes,
    canUndo: session.canUndo,
    setNodes: (nodes: CanvasNode[]) => setSnapshot((s) => ({ ...s, nodes })),
    setViewport,
    undo: session.undo,
  });
  return null;
}

const stored = (id: string) => useCanvasStore.getState().projects.find((p) => p.id === id)!;
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

beforeEach(async () => {
  await useCanvasStore.persistence.loaded;
  useCanvasStore.getState().replaceProjects([project('A', [node('a1')], { x: 1, y: 1, k: 1 }), project('B', [node('b1')], { x: 2, y: 2, k: 2 })]);
});

describe('project session across a route change', () => {
  it('writes pending edits and the pending view to the project they were made in, and starts a fresh history', async () => {
    const router = createMemoryRouter([{ path: '/canvas/:id', element: <Harness /> }], { initialEntries: ['/canvas/A'] });
    render(<RouterProvider router={router} />);
    await waitFor(() => expect(handle.loadedId).toBe('A'));

    // An edit that is committed to the history, then one still settling, then a pan not saved yet.
    act(() => handle.setNodes([node('a1'), node('a2')]));
    await act(() => wait(300));
    expect(handle.canUndo).toBe(true);
    // The last edit lands in the same render as the new route.
    act(() => {
      void router.navigate('/canvas/B');
      handle.setNodes([node('a1'), node('a2'), node('a3')]);
      handle.setViewport({ x: 50, y: 60, k: 1.5 });
    });
    await waitFor(() => expect(handle.loadedId).toBe('B'));

    expect(handle.nodes.map((n) => n.id)).toEqual(['b1']);
    expect(handle.canUndo).toBe(false);
    // Undo in B must not bring back A's state.
    act(() => handle.undo());
    await act(() => wait(viewportSaveDelayMs + 100));
    expect(handle.nodes.map((n) => n.id)).toEqual(['b1']);
    expect(stored('A').nodes.map((n) => n.id)).toEqual(['a1', 'a2', 'a3']);
    expect(stored('A').viewport).toEqual({ x: 50, y: 60, k: 1.5 });
    expect(stored('B').nodes.map((n) => n.id)).toEqual(['b1']);
    expect(stored('B').viewport).toEqual({ x: 2, y: 2, k: 2 });

    // Edits and pans in B go to B only.
    act(() => handle.setNodes([node('b1'), node('b2')]));
    act(() => handle.setViewport({ x: 7, y: 8, k: 0.5 }));
    await act(() => wait(viewportSaveDelayMs + 100));
    expect(stored('B').nodes.map((n) => n.id)).toEqual(['b1', 'b2']);
    expect(stored('B').viewport).toEqual({ x: 7, y: 8, k: 0.5 });
    expect(stored('A').nodes.map((n) => n.id)).toEqual(['a1', 'a2', 'a3']);
    expect(stored('A').viewport).toEqual({ x: 50, y: 60, k: 1.5 });
    expect(handle.canUndo).toBe(true);
    act(() => handle.undo());
    await waitFor(() => expect(handle.nodes.map((n) => n.id)).toEqual(['b1']));
  });
});

describe('a project that fails to open', () => {
  it("shows the route's error screen instead of a canvas that never loads", async () => {
    const silent = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // Nodes that slipped past the store's load: reading them throws while the project opens.
    useCanvasStore.getState().replaceProjects([project('C', [null, 7] as unknown as CanvasNode[], { x: 0, y: 0, k: 1 })]);
    const router = createMemoryRouter([{ path: '/canvas/:id', element: <Harness />, errorElement: <p>route error</p> }], { initialEntries: ['/canvas/C'] });
    const { findByText } = render(<RouterProvider router={router} />);
    expect(await findByText('route error')).toBeInTheDocument();
    silent.mockRestore();
  });
});

describe('a project replaced from outside while it is open', () => {
  it('opens the new version and never writes the old copy back, even after an edit', async () => {
    const router = createMemoryRouter([{ path: '/canvas/:id', element: <Harness /> }], { initialEntries: ['/canvas/A'] });
    render(<RouterProvider router={router} />);
    await waitFor(() => expect(handle.nodes.map((n) => n.id)).toEqual(['a1']));
    const newer = { ...project('A', [node('theirs')], { x: 1, y: 1, k: 1 }), updatedAt: '2030-01-01T00:00:00.000Z' };
    act(() => {
      useCanvasStore.getState().replaceProjects([newer, stored('B')]);
      announceReplacedProjects(['A']);
    });
    await waitFor(() => expect(handle.nodes.map((n) => n.id)).toEqual(['theirs']));
    expect(stored('A').nodes.map((n) => n.id)).toEqual(['theirs']);
    expect(stored('A').updatedAt).toBe('2030-01-01T00:00:00.000Z');
    act(() => handle.setNodes([...handle.nodes, node('mine')]));
    await waitFor(() => expect(stored('A').nodes.map((n) => n.id)).toEqual(['theirs', 'mine']));
  });
});
