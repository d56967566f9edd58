// Typing into a text node with several alternatives edits the one it shows.
import 'fake-indexeddb/auto';

import { fireEvent } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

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

describe('typing into a text node with alternatives', () => {
  it('changes what the node shows and what runs read, together', async () => {
    const api = await openCanvasPage([twoTexts]);
    fireEvent.doubleClick(nodeFrame('t'));
    const area = document.querySelector<HTMLTextAreaElement>('[data-node-id="t"] textarea')!;
    expect(area.value).toBe('second');
    fireEvent.change(area, { target: { value: 'typed' } });
    expect(document.querySelector<HTMLTextAreaElement>('[data-node-id="t"] textarea')!.value).toBe('typed');
    const m = api().nodes[0].metadata;
    expect(m.content).toBe('typed');
    expect(m.texts).toEqual([
      { id: 'a', status: 'success', content: 'first' },
      { id: 'b', status: 'success', content: 'typed' },
    ]);
  });
});
