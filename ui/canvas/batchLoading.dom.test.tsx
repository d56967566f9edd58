// A batch whose pictures are still on their way reads as loading, never as failed.
import 'fake-indexeddb/auto';

import { act } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { i18n } from '../app/i18n';
import type { CanvasNode } from '../canvas-model/types';
import { openCanvasPage } from './pageTestKit';

const slot = (id: string, status: string, content = '') => ({ id, status, content });
const image = (metadata: CanvasNode['metadata']): CanvasNode => ({ id: 'img', type: 'image', title: 'img', position: { x: 0, y: 0 }, width: 340, height: 240, metadata });
const body = () => document.querySelector('[data-node-id="img"] [data-node-clip]')!;

describe('an image batch while it runs', () => {
  it.each<[string, CanvasNode['metadata'], 'loading' | 'failed']>([
    ['every slot loading: loading', { status: 'loading', images: [slot('a', 'loading'), slot('b', 'loading'), slot('c', 'loading'), slot('d', 'loading')] }, 'loading'],
    ['the primary loading, another failed: loading', { status: 'loading', primaryImageId: 'a', images: [slot('a', 'loading'), slot('b', 'error')] }, 'loading'],
    ['the run over, every slot failed: failed', { status: 'error', images: [slot('a', 'error'), slot('b', 'error')] }, 'failed'],
  ])('%s', async (_case, metadata, shown) => {
    const api = await openCanvasPage([image({ content: '' })]);
    // Set after opening, which would mark a stored run interrupted.
    act(() => api().setNodes((prev) => prev.map((n) => (n.id === 'img' ? image(metadata) : n))));
    const failed = body().textContent?.includes(i18n.t('canvas.node.failed')) ?? false;
    expect(body().querySelector('[data-node-state="loading"]') !== null).toBe(shown === 'loading');
    expect(failed).toBe(shown === 'failed');
  });
});
