// The toolbar on the real page: the quick-tools dialog edits a working copy that only Save keeps,
// a change of node closes it unsaved, and the info button opens the node information.
import 'fake-indexeddb/auto';

import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';

import { i18n } from '../../app/i18n';
import type { CanvasNode } from '../../canvas-model/types';
import { canvasRouteSlots } from '../../canvas/canvasRouteSlots';
import { openCanvasPage } from '../../canvas/pageTestKit';
import { quickToolsStorageKey } from './quickToolsPrefs';

const pic = 'data:image/png;base64,iVBORw0KGgo=';
const image = (id: string, x: number): CanvasNode => ({ id, type: 'image', title: id, position: { x, y: 100 }, width: 340, height: 240, metadata: { content: pic, prompt: 'a cat' } });
const bar = () => document.querySelector('[data-node-toolbar]');
const barTools = () => [...document.querySelectorAll('[data-node-toolbar] [data-tool-id]')].map((b) => b.getAttribute('data-tool-id'));
const labels = () => document.querySelectorAll('[data-node-toolbar] [data-tool-label]').length;
const box = (id: string) => document.querySelector(`[data-quick-tool="${id}"]`)!.closest('label')!.querySelector('input')!;
const tick = (id: string) => fireEvent.click(box(id));
const dialogOpen = () => document.querySelector('[data-quick-tools-dialog]') !== null;

beforeEach(() => localStorage.clear());

// Whole-page tests: slow on a loaded machine, the first one most (it loads the page's lazy parts:
// 19 s beside a busy machine, over a minute with workers crowded on two cores).
describe('the node toolbar on the page', { timeout: 180_000 }, () => {
  it('keeps the working copy apart from the preference until Save', async () => {
    const api = await openCanvasPage([image('a', 0), image('b', 600)], canvasRouteSlots);
    expect(bar()).toBeNull();
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    expect(bar()?.getAttribute('data-node-toolbar')).toBe('a');
    // Every handler is wired: the image's own tools and the node actions.
    expect(barTools()).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'view', 'more']);
    expect(labels()).toBe(0);

    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.imageTools.configure') }));
    expect(api().dialog).toEqual({ kind: 'quickTools', nodeId: 'a' });
    await waitFor(() => expect(dialogOpen()).toBe(true));
    expect(document.querySelector('[data-quick-tools-count]')?.textContent).toBe('12/15');
    tick('view');
    tick('superResolve');
    fireEvent.click(document.querySelector('[data-quick-tools-labels]')!);
    expect(document.querySelector('[data-quick-tools-count]')?.textContent).toBe('12/15');
    // The toolbar keeps the saved choice meanwhile.
    expect(barTools()).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'view', 'more']);

    fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${[...i18n.t('common.cancel')].join('\\s*')}$`) }));
    expect(api().dialog).toBeNull();
    expect(localStorage.getItem(quickToolsStorageKey)).toBeNull();
    expect(barTools()).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'view', 'more']);

    // Reopened, the dialog starts from the preference again.
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.imageTools.configure') }));
    await waitFor(() => expect(box('view')).toBeChecked());
    tick('view');
    tick('superResolve');
    fireEvent.click(document.querySelector('[data-quick-tools-labels]')!);
    fireEvent.click(document.querySelector('[data-quick-tools-save]')!);
    expect(api().dialog).toBeNull();
    const saved = JSON.parse(localStorage.getItem(quickToolsStorageKey)!);
    expect(saved.showLabels).toBe(true);
    expect(saved.ids).toContain('superResolve');
    expect(saved.ids).not.toContain('view');
    expect(barTools()).toEqual(['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'superResolve', 'more']);
    expect(labels()).toBe(13);
  });

  it('keeps the unsaved ticks when the preview\'s own More chip is pressed', async () => {
    const api = await openCanvasPage([image('a', 0)], canvasRouteSlots);
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.imageTools.configure') }));
    await waitFor(() => expect(dialogOpen()).toBe(true));
    tick('view');
    tick('superResolve');
    // The preview shows the bar as it would be; its chips do nothing.
    fireEvent.click(document.querySelector('[data-preview-strip] [data-tool-id="more"]')!);
    expect(api().dialog).toEqual({ kind: 'quickTools', nodeId: 'a' });
    expect(box('view')).not.toBeChecked();
    expect(box('superResolve')).toBeChecked();
    fireEvent.click(document.querySelector('[data-quick-tools-save]')!);
    const saved = JSON.parse(localStorage.getItem(quickToolsStorageKey)!);
    expect(saved.ids).toContain('superResolve');
    expect(saved.ids).not.toContain('view');
  });

  it('closes the dialog unsaved when the selection moves to another node', async () => {
    const api = await openCanvasPage([image('a', 0), image('b', 600)], canvasRouteSlots);
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.imageTools.configure') }));
    await waitFor(() => expect(dialogOpen()).toBe(true));
    tick('info');
    act(() => api().setSelectedNodeIds(new Set(['b'])));
    expect(api().dialog).toBeNull();
    expect(bar()?.getAttribute('data-node-toolbar')).toBe('b');
    expect(barTools()[0]).toBe('info');
    expect(localStorage.getItem(quickToolsStorageKey)).toBeNull();
  });

  it('opens the node information on the list view and shows the JSON with the image data left out', async () => {
    const api = await openCanvasPage([{ ...image('a', 0), metadata: { content: pic, status: 'error', errorDetails: 'Quota exceeded' } }], canvasRouteSlots);
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.nodeToolbar.infoTitle') }));
    expect(api().dialog).toEqual({ kind: 'nodeInfo', nodeId: 'a' });
    await waitFor(() => expect(document.querySelector('[data-node-info="info"]')).not.toBeNull());
    expect(document.querySelector('[data-node-info-error]')?.textContent).toBe('Quota exceeded');
    fireEvent.click(screen.getByText('JSON'));
    expect(document.querySelector('[data-node-info-json]')?.textContent).toContain('"content": "[base64 image]"');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(api().dialog).toBeNull();
  });

  it('stands aside while the image-settings popover is open or the batch is expanded, and keeps a selected node', async () => {
    const api = await openCanvasPage([image('a', 0), image('b', 600)], canvasRouteSlots);
    act(() => api().setSelectedNodeIds(new Set(['a', 'b'])));
    expect(bar()).toBeNull();
    act(() => api().keepToolbarNode('b'));
    expect(bar()?.getAttribute('data-node-toolbar')).toBe('b');
    act(() => api().openPanel('b'));
    act(() => api().setImageSettingsOpen(true));
    expect(bar()).toBeNull();
    act(() => api().keepToolbarNode('b'));
    expect(bar()).toBeNull();
    act(() => api().setImageSettingsOpen(false));
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    expect(bar()?.getAttribute('data-node-toolbar')).toBe('a');
    act(() => api().keepToolbarNode('b'));
    expect(bar()?.getAttribute('data-node-toolbar')).toBe('a');
  });
});
