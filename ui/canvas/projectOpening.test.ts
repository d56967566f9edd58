import { afterEach, describe, expect, it } from 'vitest';

import type { CanvasNode } from '../canvas-model/types';
import { setCanvasMediaHooks } from './mediaHooks';
import { isBlobUrl, isStorableImageUrl, markInterruptedRuns, restoreNodeMedia } from './projectOpening';

const image = (metadata: CanvasNode['metadata']): CanvasNode => ({ id: 'i', type: 'image', title: '', position: { x: 0, y: 0 }, width: 1, height: 1, metadata });

afterEach(() => setCanvasMediaHooks({}));

describe('opening a project', () => {
  it('marks loading nodes and loading batch items as interrupted', () => {
    const [n] = markInterruptedRuns([image({ status: 'loading', images: [{ id: 'a', status: 'loading' }, { id: 'b', status: 'success' }] })]);
    expect(n.metadata.status).toBe('error');
    expect(n.metadata.errorDetails).toBeTruthy();
    expect((n.metadata.images as Array<{ status: string }>).map((i) => i.status)).toEqual(['error', 'success']);
    const idle = image({ status: 'success' });
    expect(markInterruptedRuns([idle])[0]).toBe(idle);
  });

  it.each([
    [' BLOB:x', true, false],
    ['data:image/png;base64,AA', false, true],
    ['HTTPS://a/b.png', false, true],
    ['data:text/plain,hi', false, false],
  ])('%s: blob %s, storable %s', (text, blob, storable) => {
    expect(isBlobUrl(text)).toBe(blob);
    expect(isStorableImageUrl(text)).toBe(storable);
  });

  it('stores an inline image without key and drops a dead blob URL for the primary batch image', async () => {
    setCanvasMediaHooks({
      uploadImage: async (source) => ({ url: 'blob:new', storageKey: 'image:k1', width: 2, height: 3, bytes: typeof source === 'string' ? source.length : source.size, mimeType: 'image/png' }),
    });
    const [stored, fellBack] = await restoreNodeMedia([
      image({ content: 'data:image/png;base64,AAAA' }),
      image({ content: 'blob:dead', primaryImageId: 'p', images: [{ id: 'q', content: 'blob:old' }, { id: 'p', content: 'https://x/p.png', storageKey: 'image:p' }] }),
    ]);
    expect(stored.metadata).toMatchObject({ content: 'blob:new', storageKey: 'image:k1', naturalWidth: 2 });
    expect(fellBack.metadata.content).toBe('https://x/p.png');
    expect(fellBack.metadata.storageKey).toBe('image:p');
  });

  it('keeps the stored URL when the store cannot be read', async () => {
    setCanvasMediaHooks({
      resolveImageUrl: async () => {
        throw new Error('broken');
      },
      resolveMediaUrl: async () => {
        throw new Error('broken');
      },
    });
    const video: CanvasNode = { ...image({ content: 'blob:v', storageKey: 'video:k' }), type: 'video' };
    const [a, v] = await restoreNodeMedia([image({ content: 'blob:x', storageKey: 'image:k' }), video]);
    expect(a.metadata.content).toBe('');
    expect(v).toBe(video);
  });
});
