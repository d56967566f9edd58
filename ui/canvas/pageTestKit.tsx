// Test kit: the real canvas page on one stored project, and a handle on its page api.
import { render, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { expect } from 'vitest';

import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasConnection, CanvasNode } from '../canvas-model/types';
import { CanvasPage, type CanvasPageApi, type CanvasSlots } from './CanvasPage';

export async function openCanvasPage(nodes: CanvasNode[], slots: CanvasSlots = {}, connections: CanvasConnection[] = []) {
  await useCanvasStore.persistence.loaded;
  useCanvasStore.getState().replaceProjects([
    {
      id: 'P',
      title: 'P',
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: '2026-01-01T00:00:00.000Z',
      nodes,
      connections,
      chatSessions: [],
      activeChatId: null,
      backgroundMode: 'lines',
      showImageInfo: false,
      viewport: { x: 0, y: 0, k: 1 },
    },
  ]);
  const ref: { api?: CanvasPageApi } = {};
  const page = <CanvasPage slots={{ ...slots, topBar: (a) => ((ref.api = a), slots.topBar?.(a) ?? null) }} />;
  render(<RouterProvider router={createMemoryRouter([{ path: '/canvas/:id', element: page }], { initialEntries: ['/canvas/P'] })} />);
  // The opened project renders in a transition: the slot sees the api before the page is on screen.
  await waitFor(() => {
    expect(ref.api?.projectId).toBe('P');
    expect(document.querySelector('[data-canvas-page="P"]')).not.toBeNull();
  });
  return () => ref.api!;
}

export const nodeFrame = (id: string) => document.querySelector(`[data-node-id="${id}"] [data-node-frame]`)!;
