// The panel as the canvas mounts it: typing waits beside the page like the composer's text does.
import 'fake-indexeddb/auto';

import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { CanvasNode } from '../../canvas-model/types';
import { openCanvasPage } from '../../canvas/pageTestKit';
import { NodePanelSlot } from './NodePanelSlot';
import { caretAtEnd, type } from './testEditor';

const text = (id: string, content: string): CanvasNode => ({ id, type: 'text', title: id, position: { x: 0, y: 0 }, width: 340, height: 240, metadata: { content } });
const stored = (id: string) => useCanvasStore.getState().projects.find((p) => p.id === 'P')?.nodes.find((n) => n.id === id)?.metadata;

describe('the node panel on the page', { timeout: 30000 }, () => {
  it.each([
    { what: 'a node with content', node: text('t', 'a poem'), key: 'composerContent' },
    { what: 'an empty node', node: text('t', ''), key: 'prompt' },
  ])('keeps the text typed on $what beside the page, in the store at once', async ({ node, key }) => {
    let pageRenders = 0;
    const api = await openCanvasPage([node], {
      nodePanel: (_a, n, refs) => <NodePanelSlot node={n} mentionReferences={refs} />,
      topBar: () => ((pageRenders += 1), null),
    });
    act(() => api().openPanel('t'));
    const editor = await waitFor(() => document.querySelector('[data-prompt-panel] [data-prompt-input]') as HTMLElement);
    const before = pageRenders;
    act(() => {
      editor.focus();
      caretAtEnd(editor);
      type(editor, 'rhyme');
    });
    expect(pageRenders).toBe(before);
    expect(stored('t')?.[key]).toBe('rhyme');
    expect(api().nodes[0].metadata[key]).toBeUndefined();
    act(() => void fireEvent.pointerDown(document.body));
    expect(api().nodes[0].metadata[key]).toBe('rhyme');
    expect(api().nodes[0].metadata.content).toBe(node.metadata.content);
    cleanup();
  });
});
