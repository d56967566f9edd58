// Typing into a text node's own editor: with several alternatives it edits the one it shows, and
// each key reaches the project store at once, without waiting for a render of the whole page.
import 'fake-indexeddb/auto';

import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasNode } from '../canvas-model/types';
import { nodeFrame, openCanvasPage } from './pageTestKit';

const twoTexts: CanvasNode = {
  id: 't',
  type: 'text',
  title: 't',
  position: { x: 0, y: 0 },
  width: 420,
  height: 280,
  metadata: {
    content: 'second',
    primaryTextId: 'b',
    texts: [
      { id: 'a', status: 'success', content: 'first' },
      { id: 'b', status: 'success', content: 'second' },
    ],
  },
};
const plain: CanvasNode = { ...twoTexts, id: 'p', position: { x: 600, y: 0 }, metadata: { content: '' } };

const area = (id: string) => document.querySelector<HTMLTextAreaElement>(`[data-node-id="${id}"] textarea`)!;
const stored = (id: string) => useCanvasStore.getState().projects.find((p) => p.id === 'P')?.nodes.find((n) => n.id === id)?.metadata;

afterEach(cleanup);

describe('typing into a text node', () => {
  it('changes what the node shows and what runs read, together', async () => {
    const api = await openCanvasPage([twoTexts]);
    fireEvent.doubleClick(nodeFrame('t'));
    expect(area('t').value).toBe('second');
    fireEvent.change(area('t'), { target: { value: 'typed' } });
    expect(area('t').value).toBe('typed');
    const typed = [
      { id: 'a', status: 'success', content: 'first' },
      { id: 'b', status: 'success', content: 'typed' },
    ];
    expect(stored('t')).toMatchObject({ content: 'typed', texts: typed });
    await waitFor(() => expect(api().nodes[0].metadata).toMatchObject({ content: 'typed', texts: typed }), { timeout: 4000 });
  });

  it('hands each key to the store before the page renders, and the page takes the text when the editor closes', async () => {
    let pageRenders = 0;
    const api = await openCanvasPage([plain], { topBar: () => ((pageRenders += 1), null) });
    fireEvent.doubleClick(nodeFrame('p'));
    const before = pageRenders;
    for (const text of ['s', 'st', 'sto', 'stor', 'storm']) {
      fireEvent.change(area('p'), { target: { value: text } });
      expect(stored('p')?.content).toBe(text);
      expect(area('p').value).toBe(text);
    }
    expect(pageRenders).toBe(before);
    act(() => void fireEvent.keyDown(area('p'), { key: 'Escape' }));
    expect(api().nodes[0].metadata.content).toBe('storm');
    expect(document.querySelector('[data-node-id="p"]')?.textContent).toContain('storm');
  });
});
