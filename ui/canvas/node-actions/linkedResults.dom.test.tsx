// Results that land after their source node was deleted: the result is added, the connection is
// not. On the real page, whose node and connection lists are separate states.
import 'fake-indexeddb/auto';

import { act, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { CanvasNode, StoredMedia } from '../../canvas-model/types';
import type { CanvasPageApi } from '../pageApi';
import { openCanvasPage } from '../pageTestKit';
import { cropToNewNode } from './editorResults';
import { nodeActions, pageActionDeps } from './nodeActions';

// No canvas drawing in this environment: the crop gives a picture at once.
vi.mock('../../composer/editors/tools/imageTools', () => ({
  cropImage: async () => 'data:image/png;base64,AAAA',
  resizeImage: async () => 'data:image/png;base64,AAAA',
  splitImage: async () => [],
}));

const stored: StoredMedia = { url: 'blob:r', storageKey: 'image:r', width: 160, height: 90, bytes: 4, mimeType: 'image/png' };
const video: CanvasNode = { id: 'v', type: 'video', title: 'V', position: { x: 0, y: 0 }, width: 420, height: 236, metadata: { content: 'blob:v' } };
const picture: CanvasNode = { id: 'p', type: 'image', title: 'P', position: { x: 0, y: 400 }, width: 340, height: 240, metadata: { content: 'data:image/png;base64,iVBORw0KGgo=' } };

function gate<T>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (open = resolve));
  return { promise, open };
}

const frameDeps = (stores: Promise<StoredMedia>) => ({
  ...pageActionDeps,
  findPlayer: () => ({ currentTime: 0 }) as HTMLVideoElement,
  readVideoFrame: async () => new Blob(['x'], { type: 'image/png' }),
  uploadImage: () => stores,
});

// The page's toasts need the widget set's app around it; these cases look at the nodes only.
const quiet = (api: CanvasPageApi): CanvasPageApi => ({ ...api, message: { success: () => {}, error: () => {}, warning: () => {} } as unknown as CanvasPageApi['message'] });

describe('results of a source deleted meanwhile', { timeout: 60000 }, () => {
  it.each([
    ['a captured frame', video, (api: () => CanvasPageApi, stores: Promise<StoredMedia>) => nodeActions(quiet(api()), frameDeps(stores)).captureVideoFrame('v', 'first')],
    [
      'a crop',
      picture,
      (api: () => CanvasPageApi, stores: Promise<StoredMedia>) =>
        cropToNewNode({ ...api(), notify: () => {}, t: (key) => key, uploadImage: () => stores }, picture, { x: 0, y: 0, width: 10, height: 10 }),
    ],
  ])('%s is added without a connection to the deleted source', async (_what, source, start) => {
    const api = await openCanvasPage([source]);
    const stores = gate<StoredMedia>();
    const done = start(api, stores.promise);
    act(() => api().deleteNodes([source.id]));
    await act(async () => {
      stores.open(stored);
      await done;
    });
    await waitFor(() => expect(api().nodes).toHaveLength(1));
    expect(api().nodes[0].metadata.storageKey).toBe('image:r');
    expect(api().connections).toEqual([]);
  });

  it('a result whose source stays is connected from it', async () => {
    const api = await openCanvasPage([video]);
    const stores = gate<StoredMedia>();
    const done = nodeActions(quiet(api()), frameDeps(stores.promise)).captureVideoFrame('v', 'first');
    await act(async () => {
      stores.open(stored);
      await done;
    });
    await waitFor(() => expect(api().nodes).toHaveLength(2));
    expect(api().connections).toEqual([{ id: expect.any(String), fromNodeId: 'v', toNodeId: api().nodes[1].id }]);
  });
});
