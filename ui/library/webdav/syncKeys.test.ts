import { describe, expect, it } from 'vitest';

import { collectSyncKeys } from './syncKeys';

describe('collectSyncKeys', () => {
  it.each([
    ['a bare key', 'image:a', ['image:a']],
    ['every medium that travels', ['video:v', 'audio:a', 'file:f', 'video-reference:r', 'audio-reference:s', 'image:i'], ['video:v', 'audio:a', 'file:f', 'video-reference:r', 'audio-reference:s', 'image:i']],
    ['texts that only look alike', ['images:x', ' image:x', 'data:image/png;base64,AA', 'blob:velmora://x', 'IMAGE:x', 'prompt: image:x'], []],
    ['a record’s own key before its other values', { content: 'image:content', storageKey: 'image:own', data: { storageKey: 'video:inner' } }, ['image:own', 'image:content', 'video:inner']],
    ['keys outside storageKey members, once each', { nodes: [{ data: { content: 'image:n1' } }, { data: { url: 'image:n1', references: ['audio:r'] } }] }, ['image:n1', 'audio:r']],
    ['junk', [null, undefined, 3, true, {}, [[]]], []],
  ])('%s', (_case, value, expected) => {
    expect(collectSyncKeys(value)).toEqual(expected);
  });

  it('walks a record that refers to itself once', () => {
    const node: Record<string, unknown> = { storageKey: 'image:self' };
    node.parent = node;
    expect(collectSyncKeys([node, node])).toEqual(['image:self']);
  });
});
