// The page's one dialog: double clicks open the image preview, Escape and removals close it, and
// the dialogs slot can take a kind over from the defaults.
import 'fake-indexeddb/auto';

import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { i18n } from '../app/i18n';
import type { CanvasNode } from '../canvas-model/types';
import { imagePreviewSource } from './canvasDialogs';
import { nodeFrame, openCanvasPage } from './pageTestKit';

const pic = (n: number) => `data:image/png;base64,${'A'.repeat(n)}==`;
const image = (id: string, metadata: CanvasNode['metadata'], title = id): CanvasNode => ({ id, type: 'image', title, position: { x: 0, y: 0 }, width: 340, height: 240, metadata });
const batch = image('batch', {
  content: pic(1),
  primaryImageId: 'a',
  images: [
    { id: 'a', status: 'success', content: pic(1) },
    { id: 'b', status: 'success', content: pic(2) },
    { id: 'c', status: 'loading', content: '' },
  ],
});

const preview = () => document.querySelector<HTMLImageElement>('img[data-image-preview]');

describe('imagePreviewSource', () => {
  it.each([
    ['no image id: the node content', undefined, pic(1)],
    ['a batch image', 'b', pic(2)],
    ['a batch image without content', 'c', ''],
    ['an unknown id: the node content', 'zz', pic(1)],
  ])('%s', (_, imageId, expected) => expect(imagePreviewSource(batch, imageId)).toBe(expected));
  it('is empty without a node', () => expect(imagePreviewSource(undefined)).toBe(''));
});

describe('the page dialog', () => {
  it('opens the image details on a double click on an image node and closes on Escape', async () => {
    const api = await openCanvasPage([image('img', { content: pic(3) }, 'Sunset'), image('empty', {}, '')]);
    fireEvent.doubleClick(nodeFrame('empty'));
    expect(api().dialog).toBeNull();

    fireEvent.doubleClick(nodeFrame('img'));
    expect(api().dialog).toEqual({ kind: 'imagePreview', nodeId: 'img' });
    await waitFor(() => expect(screen.getByText(i18n.t('canvas.projectPage.imageDetails'))).toBeInTheDocument());
    expect(preview()?.getAttribute('src')).toBe(pic(3));
    expect(preview()?.alt).toBe('Sunset');

    // The canvas behind takes no shortcuts meanwhile.
    act(() => api().setSelectedNodeIds(new Set(['img'])));
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(api().nodes.map((n) => n.id)).toEqual(['img', 'empty']);

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(api().dialog).toBeNull();
    expect(preview()).toBeNull();
  });

  it('shows a batch card image, and closes when the node goes or its image empties', async () => {
    const api = await openCanvasPage([batch]);
    act(() => api().openImagePreview(batch, 'b'));
    expect(preview()?.getAttribute('src')).toBe(pic(2));
    act(() => api().closeDialog());

    // Expanded, the second card's double click opens that card's image.
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.node.batchCollapsed') }));
    fireEvent.doubleClick(document.querySelector('[data-batch-card="b"]')!);
    expect(api().dialog).toEqual({ kind: 'imagePreview', nodeId: 'batch', imageId: 'b' });
    expect(preview()?.alt).toBe('batch');

    act(() => api().patchNodeMetadata('batch', { images: [{ id: 'b', status: 'loading', content: '' }] }));
    expect(api().dialog).toBeNull();

    act(() => api().openImagePreview(batch));
    act(() => api().deleteNodes(['batch']));
    expect(api().dialog).toBeNull();
  });

  it('names a title-less image by its kind, and shows the super-resolution notice', async () => {
    const api = await openCanvasPage([image('img', { content: pic(3) }, '')]);
    act(() => api().openImagePreview(api().nodes[0]));
    expect(preview()?.alt).toBe(i18n.t('assets.kinds.image'));
    act(() => api().openDialog({ kind: 'superResolve', nodeId: 'img' }));
    expect(preview()).toBeNull();
    await waitFor(() => expect(screen.getByText(i18n.t('canvas.projectPage.notImplemented'))).toBeInTheDocument());
    expect(screen.getByText(i18n.t('canvas.projectPage.superResolve'))).toBeInTheDocument();
    act(() => api().patchNodeMetadata('img', { content: '' }));
    expect(api().dialog).toBeNull();
  });

  it('lets the dialogs slot take a kind over and leaves the others to the defaults', async () => {
    const api = await openCanvasPage([image('img', { content: pic(3) })], {
      dialogs: (_, d) => (d.kind === 'superResolve' ? <p data-testid="own">own</p> : undefined),
    });
    act(() => api().openDialog({ kind: 'superResolve', nodeId: 'img' }));
    expect(screen.getByTestId('own')).toBeInTheDocument();
    expect(screen.queryByText(i18n.t('canvas.projectPage.notImplemented'))).toBeNull();
    act(() => api().openImagePreview(api().nodes[0]));
    expect(preview()).not.toBeNull();

    // A dialog the slot draws closes with its node too.
    act(() => api().openDialog({ kind: 'superResolve', nodeId: 'img' }));
    act(() => api().deleteNodes(['img']));
    expect(api().dialog).toBeNull();
  });

  it('clearing the canvas closes the dialog', async () => {
    const api = await openCanvasPage([image('img', { content: pic(3) })], { dialogs: () => <p data-testid="own">own</p> });
    act(() => api().openImagePreview(api().nodes[0]));
    act(() => api().openClearDialog());
    // The widget set spaces out two-character Chinese button labels.
    const clear = new RegExp(`^${[...i18n.t('canvas.projectPage.clear')].join('\\s*')}$`);
    fireEvent.click(await screen.findByRole('button', { name: clear }));
    expect(api().dialog).toBeNull();
  });
});
