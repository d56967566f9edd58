// Deleting nodes runs the media clean-up with the undo history, through the real blob stores.
import 'fake-indexeddb/auto';

import { act, render, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useCanvasStore } from '../canvas-model/canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../canvas-model/db/endlessBoardDb';
import { registerCleanupSource } from '../canvas-model/media/blobCleanup';
import { freshUploadGraceMs } from '../canvas-model/media/blobTable';
import { ImageStore } from '../canvas-model/media/imageStore';
import { pngBlob } from '../canvas-model/media/testProbes';
import type { CanvasNode } from '../canvas-model/types';
import { CanvasPage, type CanvasPageApi } from './CanvasPage';
import type { MediaCleanupRequest } from './mediaHooks';
import './mediaBinding';
import { canvasMediaHooks, setCanvasMediaHooks } from './mediaHooks';

const imageNode = (id: string, storageKey?: string): CanvasNode => ({
  id,
  type: storageKey ? 'image' : 'text',
  title: id,
  position: { x: 0, y: 0 },
  width: 100,
  height: 80,
  metadata: storageKey ? { content: 'data:image/png;base64,AA==', storageKey } : { content: id },
});

const imageKeys = async () => (await (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.imageFiles)).sort();

beforeAll(async () => {
  // jsdom has no object URLs; the stores only hand them out.
  let n = 0;
  URL.createObjectURL ??= () => `blob:test/${(n += 1)}`;
  URL.revokeObjectURL ??= () => {};
  await useCanvasStore.persistence.loaded;
  registerCleanupSource('assets', { status: () => 'ready', roots: () => [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('deleting nodes and their media', () => {
  it('keeps a blob only a deleted node refers to while undo can bring the node back', async () => {
    await Promise.all(['image:kept', 'image:later', 'image:orphan'].map((k) => ImageStore.setImageBlob(k, pngBlob())));
    // Blobs set under a key stay protected for a while, like fresh uploads.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1);
    useCanvasStore.getState().replaceProjects([
      {
        id: 'P',
        title: 'P',
        createdAt: '2026-01-01T00:00:00.000Z',
        updatedAt: '2026-01-01T00:00:00.000Z',
        nodes: [imageNode('img', 'image:kept'), imageNode('img2', 'image:later'), imageNode('txt')],
        connections: [],
        chatSessions: [],
        activeChatId: null,
        backgroundMode: 'lines',
        showImageInfo: false,
        viewport: { x: 0, y: 0, k: 1 },
      },
    ]);

    const real = canvasMediaHooks();
    const requests: { extra: MediaCleanupRequest; history: { past: unknown[] }; lastHistory?: { nodes: CanvasNode[] } }[] = [];
    let done = Promise.resolve();
    setCanvasMediaHooks({
      ...real,
      cleanupUnusedMedia(request) {
        if (request) requests.push(request);
        done = real.cleanupUnusedMedia(request);
        return done;
      },
    });

    let api!: CanvasPageApi;
    const router = createMemoryRouter([{ path: '/canvas/:id', element: <CanvasPage slots={{ topBar: (a) => ((api = a), null) }} /> }], { initialEntries: ['/canvas/P'] });
    render(<RouterProvider router={router} />);
    await waitFor(() => expect(api?.projectId).toBe('P'));

    // Deleted before the history step settles: the state before the delete is the one undo returns to.
    act(() => api.deleteNodes(['img']));
    await act(() => done);
    expect(requests).toHaveLength(1);
    expect(requests[0].extra.nodes.map((n) => n.id)).toEqual(['img2', 'txt']);
    expect(requests[0].lastHistory?.nodes.map((n) => n.id)).toEqual(['img', 'img2', 'txt']);
    expect(useCanvasStore.getState().projects[0].nodes.map((n) => n.id)).toEqual(['img2', 'txt']);
    expect(await imageKeys()).toEqual(['image:kept', 'image:later']);

    // Once committed, the earlier state lives in the past list; a second delete must keep both.
    await act(() => new Promise((r) => setTimeout(r, 400)));
    act(() => api.deleteNodes(['img2']));
    await act(() => done);
    expect(requests[1].history.past).toHaveLength(1);
    expect(await imageKeys()).toEqual(['image:kept', 'image:later']);

    // Undo all the way: the nodes come back with their blobs still stored.
    await act(async () => {
      api.undo();
      await new Promise((r) => setTimeout(r, 50));
    });
    await act(async () => {
      api.undo();
      await new Promise((r) => setTimeout(r, 50));
    });
    expect(api.nodes.map((n) => n.id)).toEqual(['img', 'img2', 'txt']);
    expect(await imageKeys()).toEqual(['image:kept', 'image:later']);
    setCanvasMediaHooks(real);
  });
});
