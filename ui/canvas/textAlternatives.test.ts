import { describe, expect, it } from 'vitest';

import type { NodeMetadata } from '../canvas-model/types';
import { shownText, withShownText } from './textAlternatives';

const two = (primaryTextId?: string): NodeMetadata => ({
  content: 'first',
  primaryTextId,
  texts: [
    { id: 'a', status: 'success', content: 'first' },
    { id: 'b', status: 'success', content: 'second' },
  ],
});

describe('typing into a text node edits the shown text', () => {
  it.each<[string, NodeMetadata, string[], string | undefined]>([
    ['no alternatives: content only', { content: 'old' }, [], undefined],
    ['the primary alternative', two('b'), ['first', 'typed'], 'b'],
    ['no primary named: the first, which becomes primary', two(), ['typed', 'second'], 'a'],
    ['a primary id that is gone: the first', two('zz'), ['typed', 'second'], 'a'],
  ])('%s', (_, m, texts, primary) => {
    const next = withShownText(m, 'typed');
    expect(next.content).toBe('typed');
    expect(shownText(next)).toBe('typed');
    expect(((next.texts as { content: string }[] | undefined) ?? []).map((i) => i.content)).toEqual(texts);
    expect(next.primaryTextId).toBe(primary);
  });

  it('leaves the metadata it was given alone', () => {
    const m = two('b');
    withShownText(m, 'typed');
    expect(m).toEqual(two('b'));
  });
});
