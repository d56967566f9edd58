// What one undo step holds on the page: a run from sending to its result, one edit of a
// setting; and opening a project is no edit of it.
import 'fake-indexeddb/auto';

import { act } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { useAiConfigStore } from '../ai/aiConfigStore';
import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasNode } from '../canvas-model/types';
import { readyConfig } from './generation/runTestKit';
import { openCanvasPage } from './pageTestKit';
import { viewportSaveDelayMs } from './useProjectSession';

// Each answer waits until the test gives it.
const answers: Array<(text: string) => void> = [];
vi.mock('../ai/textClient', () => ({
  generateText: () => new Promise<string>((resolve) => answers.push(resolve)),
}));

const text = (id: string, metadata: CanvasNode['metadata'], x = 0): CanvasNode => ({ id, type: 'text', title: id, position: { x, y: 0 }, width: 340, height: 240, metadata });
const wait = (ms: number) => act(() => new Promise((r) => setTimeout(r, ms)));
const meta = (api: () => { nodes: CanvasNode[] }, id: string) => api().nodes.find((n) => n.id === id)?.metadata;

beforeEach(() => {
  answers.length = 0;
  useAiConfigStore.setState({ config: readyConfig() });
});

describe('undo over a finished run', () => {
  it('goes back to the state before the run, not to a run shown interrupted', async () => {
    const api = await openCanvasPage([text('t', { content: '' })]);
    await act(() => void api().generation.generateFromNode('t', 'text', 'write'));
    // Long enough for a step to settle while the run is loading.
    await wait(300);
    expect(meta(api, 't')?.status).toBe('loading');
    await act(async () => answers.splice(0).forEach((answer) => answer('the answer')));
    await wait(300);
    expect(meta(api, 't')).toMatchObject({ status: 'success', content: 'the answer' });
    act(() => api().undo());
    await wait(50);
    const m = meta(api, 't');
    expect(m?.status).not.toBe('error');
    expect(m?.errorDetails).toBeUndefined();
    expect(m?.content).toBe('');
    await wait(50);
    expect(api().canUndo).toBe(false);
    act(() => api().redo());
    await wait(50);
    expect(meta(api, 't')).toMatchObject({ status: 'success', content: 'the answer' });
  });
});

describe('one edit of a setting', () => {
  it('is one undo step however slowly it is typed, and a setting edited after it is a step of its own', async () => {
    const api = await openCanvasPage([text('n', { content: 'n', count: '1', size: '1:1' })]);
    // Typing 1, 2, 8 into the count field, a pause after each key.
    for (const count of ['1', '12', '128']) {
      act(() => api().patchNodeMetadata('n', { count }));
      await wait(250);
    }
    act(() => api().patchNodeMetadata('n', { size: '16:9' }));
    await wait(250);
    act(() => api().undo());
    await wait(50);
    expect(meta(api, 'n')).toMatchObject({ count: '128', size: '1:1' });
    act(() => api().undo());
    await wait(50);
    expect(meta(api, 'n')).toMatchObject({ count: '1', size: '1:1' });
    expect(api().canUndo).toBe(false);
  });
});

describe('opening a project', () => {
  it('leaves its updated time as it was; an edit moves it', async () => {
    const api = await openCanvasPage([text('t', { content: 'kept', status: 'loading' }), text('u', { content: 'u' }, 500)]);
    await wait(viewportSaveDelayMs + 200);
    const stored = () => useCanvasStore.getState().projects.find((p) => p.id === 'P')!;
    // Opening still writes back what it rebuilt (here: the interrupted run).
    expect(stored().nodes[0].metadata.status).toBe('error');
    expect(stored().updatedAt).toBe('2026-01-01T00:00:00.000Z');
    act(() => api().patchNodeMetadata('u', { content: 'edited' }));
    await wait(20);
    expect(stored().updatedAt).not.toBe('2026-01-01T00:00:00.000Z');
  });
});
