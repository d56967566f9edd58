// The page's side of run state: removals forget the running node, and a history step that
// brings back a node loading with no run behind it shows that run interrupted.
import 'fake-indexeddb/auto';

import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../app/i18n';
import { useAiConfigStore } from '../ai/aiConfigStore';
import type { CanvasNode } from '../canvas-model/types';
import { readyConfig } from './generation/runTestKit';
import { openCanvasPage } from './pageTestKit';

// Text answers never come; a stop or a removal is what ends them.
vi.mock('../ai/textClient', () => ({
  generateText: (_c: unknown, _m: unknown, _d: unknown, options?: { signal?: AbortSignal }) =>
    new Promise((_, reject) => options?.signal?.addEventListener('abort', () => reject(Object.assign(new Error('aborted'), { name: 'AbortError' })))),
}));

const text = (id: string, metadata: CanvasNode['metadata'], x = 0): CanvasNode => ({ id, type: 'text', title: id, position: { x, y: 0 }, width: 340, height: 240, metadata });
const wait = (ms: number) => act(() => new Promise((r) => setTimeout(r, ms)));
const meta = (api: () => { nodes: CanvasNode[] }, id: string) => api().nodes.find((n) => n.id === id)?.metadata;

beforeEach(() => {
  useAiConfigStore.setState({ config: readyConfig() });
});

describe('the running node on the page', () => {
  it('is forgotten when its node is deleted', async () => {
    const api = await openCanvasPage([text('t', { content: '' })]);
    await act(() => void api().generation.generateFromNode('t', 'text', 'write'));
    await wait(20);
    expect([...api().runningNodeIds]).toEqual(['t']);
    act(() => api().deleteNodes(['t']));
    expect([...api().runningNodeIds]).toEqual([]);
  });

  it('is forgotten when the canvas is cleared', async () => {
    const api = await openCanvasPage([text('t', { content: '' })]);
    await act(() => void api().generation.generateFromNode('t', 'text', 'write'));
    await wait(20);
    expect([...api().runningNodeIds]).toEqual(['t']);
    act(() => api().openClearDialog());
    const clear = new RegExp(`^${[...i18n.t('canvas.projectPage.clear')].join('\\s*')}$`);
    fireEvent.click(await screen.findByRole('button', { name: clear }));
    expect([...api().runningNodeIds]).toEqual([]);
  });
});

describe('undo and redo over a run', () => {
  it('shows a node brought back loading with no run behind it as interrupted, and redo still works', async () => {
    const api = await openCanvasPage([text('n', { content: 'x', status: 'success' })]);
    act(() => api().patchNodeMetadata('n', { status: 'loading' }));
    await wait(250);
    // Not the same setting edited again (that would amend the step): the loading state stays a step.
    act(() => api().setNodes((prev) => prev.map((n) => (n.id === 'n' ? { ...n, metadata: { ...n.metadata, status: 'success' } } : n))));
    await wait(250);
    act(() => api().undo());
    await wait(50);
    expect(meta(api, 'n')).toMatchObject({ status: 'error', errorDetails: i18n.t('canvas.generation.interrupted') });
    await wait(250);
    expect(api().canRedo).toBe(true);
    act(() => api().redo());
    await wait(50);
    expect(meta(api, 'n')?.status).toBe('success');
  });

  it('keeps a node loading while its run is still going', async () => {
    const api = await openCanvasPage([text('t', { content: '' }), text('other', { content: 'o' }, 500)]);
    await act(() => void api().generation.generateFromNode('t', 'text', 'write'));
    await wait(250);
    expect(meta(api, 't')?.status).toBe('loading');
    act(() => api().patchNodeMetadata('other', { content: 'edited' }));
    await wait(250);
    act(() => api().undo());
    await wait(50);
    expect(meta(api, 'other')?.content).toBe('o');
    expect(meta(api, 't')?.status).toBe('loading');
  });
});
