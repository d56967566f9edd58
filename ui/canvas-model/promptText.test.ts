import { describe, expect, it } from 'vitest';

import { hasPromptText, sameBesidesPromptText, samePropsBesidesPromptText, samePropsWithAnyPromptText } from './promptText';
import type { CanvasNode } from './types';

const position = { x: 0, y: 0 };
const images = [{ id: 'a' }];
const base: CanvasNode = { id: 'n1', type: 'image', title: 'Node', position, width: 100, height: 80, metadata: { prompt: 'a cat', model: 'c::m', images } };
const withMeta = (metadata: CanvasNode['metadata']): CanvasNode => ({ ...base, metadata: { ...base.metadata, ...metadata } });

describe('sameBesidesPromptText', () => {
  it.each<[string, CanvasNode, boolean]>([
    ['the same node', base, true],
    ['a longer prompt', withMeta({ prompt: 'a cat on a mat' }), true],
    ['composer text typed', withMeta({ composerContent: 'x @[node:a] ' }), true],
    ['the prompt emptied', withMeta({ prompt: '' }), false],
    ['the prompt made white space only', withMeta({ prompt: '  \n' }), false],
    ['another model', withMeta({ model: 'c::other' }), false],
    ['an equal but new batch list', withMeta({ images: [{ id: 'a' }] }), false],
    ['a key added', withMeta({ status: 'loading' }), false],
    ['a key removed', { ...base, metadata: { prompt: 'a cat', model: 'c::m' } }, false],
    ['moved', { ...base, position: { x: 1, y: 0 } }, false],
    ['resized', { ...base, width: 120 }, false],
    ['renamed', { ...base, title: 'Other' }, false],
  ])('%s → %s', (_what, next, same) => {
    expect(sameBesidesPromptText(base, next)).toBe(same);
  });

  it('reads a config node by its composer text, else its prompt', () => {
    const config: CanvasNode = { ...base, type: 'config', metadata: { composerContent: '', prompt: '' } };
    expect(sameBesidesPromptText(config, { ...config, metadata: { composerContent: 'a', prompt: '' } })).toBe(false);
    expect(hasPromptText({ composerContent: '', prompt: 'old' })).toBe(true);
    expect(hasPromptText({ composerContent: ' ', prompt: '' })).toBe(false);
  });
});

describe('samePropsBesidesPromptText', () => {
  const onChange = () => undefined;
  it.each<[string, object, boolean]>([
    ['only the prompt text', { node: withMeta({ prompt: 'a dog' }), mode: 'image', onChange }, true],
    ['another handler', { node: base, mode: 'image', onChange: () => undefined }, false],
    ['another mode', { node: base, mode: 'video', onChange }, false],
    ['a prop added', { node: base, mode: 'image', onChange, open: true }, false],
  ])('%s → %s', (_what, next, same) => {
    const props: { node: CanvasNode } = { node: base, mode: 'image', onChange } as { node: CanvasNode };
    expect(samePropsBesidesPromptText(props, next as { node: CanvasNode })).toBe(same);
  });
});

describe('samePropsWithAnyPromptText', () => {
  it.each<[string, CanvasNode, boolean]>([
    ['a longer prompt', withMeta({ prompt: 'a cat on a mat' }), true],
    ['the prompt emptied', withMeta({ prompt: '' }), true],
    ['another model', withMeta({ model: 'c::other' }), false],
  ])('%s → %s', (_what, next, same) => {
    expect(samePropsWithAnyPromptText({ node: base }, { node: next })).toBe(same);
  });
});
