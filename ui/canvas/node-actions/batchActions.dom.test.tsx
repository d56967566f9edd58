// The batch cards on the real page reach the node actions: deleting from a batch of two folds the
// cards away, and a card's "Create copy" and the context menu's Duplicate select what they made.
import 'fake-indexeddb/auto';

import { act, fireEvent, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { t } from '../../app/i18n';
import type { CanvasNode } from '../../canvas-model/types';
import { canvasRouteSlots } from '../canvasRouteSlots';
import { openCanvasPage } from '../pageTestKit';

const pic = 'data:image/png;base64,iVBORw0KGgo=';
const item = (id: string, status = 'success') => ({ id, status, content: status === 'success' ? pic : '', naturalWidth: 200, naturalHeight: 100, bytes: 10, mimeType: 'image/png' });
const batch = (images: unknown[]): CanvasNode => ({
  id: 'b',
  type: 'image',
  title: 'Batch',
  position: { x: 100, y: 100 },
  width: 340,
  height: 240,
  metadata: { content: pic, primaryImageId: 'i1', images, count: images.length, prompt: 'p' },
});
const cards = () => [...document.querySelectorAll('[data-batch-card]')].map((c) => c.getAttribute('data-batch-card'));
const button = (root: ParentNode, label: string) => root.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
const expand = () => fireEvent.click(button(document.querySelector('[data-node-id="b"]')!, t('canvas.node.batchCollapsed')));

describe('batch cards and menu rows on the page', { timeout: 20000 }, () => {
  it('deleting from a batch of two folds the cards away: an image arriving later stays folded', async () => {
    const api = await openCanvasPage([batch([item('i1'), item('i2', 'error')])], canvasRouteSlots);
    expand();
    await waitFor(() => expect(cards()).toEqual(['i2']));
    fireEvent.click(button(document.querySelector('[data-batch-card="i2"]')!, t('common.delete')));
    await waitFor(() => expect(api().nodes[0].metadata).toMatchObject({ count: 1, primaryImageId: 'i1' }));
    act(() => api().setNodes((prev) => prev.map((n) => ({ ...n, metadata: { ...n.metadata, images: [item('i1'), item('i3')], count: 2 } }))));
    await waitFor(() => expect(document.querySelector('[data-node-id="b"] button[aria-label]')).not.toBeNull());
    expect(cards()).toEqual([]);
  });

  it('a card copy and a duplicate from the menu each become the only selection, with the panel open', async () => {
    const api = await openCanvasPage([batch([item('i1'), item('i2'), item('i3')])], canvasRouteSlots);
    expand();
    await waitFor(() => expect(cards()).toEqual(['i2', 'i3']));
    fireEvent.click(button(document.querySelector('[data-batch-card="i3"]')!, t('canvas.node.createCopy')));
    await waitFor(() => expect(api().nodes).toHaveLength(2));
    const copy = api().nodes[1];
    expect(copy).toMatchObject({ title: 'Batch', position: { x: 100 + 680 + 96 }, metadata: { content: pic, prompt: 'p', status: 'success' } });
    expect([...api().selectedNodeIds]).toEqual([copy.id]);
    expect(api().panelNodeId).toBe(copy.id);

    fireEvent.contextMenu(document.querySelector('[data-node-id="b"] [data-node-frame]')!);
    await waitFor(() => expect(document.querySelector('[data-canvas-context-menu="node"]')).not.toBeNull());
    const rows = [...document.querySelectorAll('[data-canvas-context-menu] [role="menuitem"]')].map((r) => r.textContent);
    expect(rows).toEqual([t('canvas.controls.duplicate'), t('canvas.controls.delete')]);
    fireEvent.click(document.querySelector('[data-context-menu-row="duplicate"]')!);
    await waitFor(() => expect(api().nodes).toHaveLength(3));
    const dup = api().nodes[2];
    // +36 on both axes lies on the node itself: the copy goes on down and right until clear of it.
    expect(dup).toMatchObject({ title: 'Batch Copy', position: { x: 136 + 244, y: 136 + 244 } });
    expect(dup.id).toMatch(/^image-\d+-[a-z0-9]{1,5}$/);
    expect([...api().selectedNodeIds]).toEqual([dup.id]);
    expect(document.querySelector('[data-canvas-context-menu]')).toBeNull();
  });
});
