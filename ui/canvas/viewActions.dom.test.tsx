// What a node view's buttons act on: the node as it is now, prompt text typed meanwhile included,
// though the view itself does not render for that text.
import 'fake-indexeddb/auto';

import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../app/i18n';
import { useAiConfigStore } from '../ai/aiConfigStore';
import type { CanvasNode } from '../canvas-model/types';
import { readyConfig } from './generation/runTestKit';
import { openCanvasPage } from './pageTestKit';

const asked: string[] = [];
vi.mock('../ai/textClient', () => ({
  generateText: (...args: unknown[]) => {
    asked.push(JSON.stringify(args.slice(0, 3)));
    return new Promise(() => undefined);
  },
}));

beforeEach(() => {
  asked.length = 0;
  useAiConfigStore.setState({ config: readyConfig() });
});

describe('a node view after its prompt was typed', () => {
  it('retries with the typed prompt', async () => {
    const node: CanvasNode = { id: 't', type: 'text', title: 't', position: { x: 0, y: 0 }, width: 340, height: 240, metadata: { content: '', status: 'error', errorDetails: 'boom', textCount: 2, prompt: 'old words' } };
    const api = await openCanvasPage([node]);
    act(() => api().setNodePrompt('t', 'new words'));
    // The page takes the text in; the view keeps the node it showed.
    act(() => void fireEvent.pointerDown(document.body));
    expect(api().nodes[0].metadata.prompt).toBe('new words');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.node.retry') })));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(asked.length).toBeGreaterThan(0);
    expect(asked.join('\n')).toContain('new words');
    expect(asked.join('\n')).not.toContain('old words');
  });
});
