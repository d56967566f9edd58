import { describe, expect, it } from 'vitest';

import { pngBytes, pngDataUrl } from '../../canvas-model/media/testProbes';
import type { CanvasNode } from '../../canvas-model/types';
import { planNodeEntries } from './nodeArchive';

const node = (id: string, type: string, title: string, metadata: Record<string, unknown> = {}): CanvasNode => ({
  id,
  type,
  title,
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata,
});

const blobs = new Map<string, Blob>([
  ['image:cat1', new Blob(['c1'], { type: 'image/png' })],
  ['image:cat2', new Blob(['c2'], { type: 'image/png' })],
  ['audio:song', new Blob(['s'], { type: 'audio/mpeg' })],
]);
const reader = { getImageBlob: async (k: string) => blobs.get(k), getMediaBlob: async (k: string) => blobs.get(k) };

async function plan(nodes: CanvasNode[]) {
  const entries = await planNodeEntries(nodes, reader);
  return Promise.all(
    entries.map(async (e) => [e.name, typeof e.data === 'string' ? e.data : new Uint8Array(await (e.data as Blob).arrayBuffer()).length] as const),
  );
}

describe('element archive entries', () => {
  it.each([
    ['two "Cat" images', [node('1', 'image', 'Cat', { storageKey: 'image:cat1' }), node('2', 'image', 'Cat', { storageKey: 'image:cat2' })], ['Cat.png', 'Cat-1.png']],
    ['a slash in the title', [node('1', 'audio', 'a/b', { storageKey: 'audio:song' })], ['a_b.mp3']],
    ['an untitled image without blob or data URL', [node('1', 'image', '', { storageKey: 'image:gone', content: 'blob:stale' })], ['image.json']],
    ['a data-URL PNG without key', [node('1', 'image', 'Pic', { content: pngDataUrl })], ['Pic.png']],
    ['text nodes: content, prompt, nothing', [node('1', 'text', 'T', { content: 'hi', prompt: 'p' }), node('2', 'text', 'T', { prompt: 'p' }), node('3', 'text', 'T')], ['T.txt', 'T-1.txt', 'T-2.txt']],
    ['no title or type', [node('1', '', '', {})], ['元素.json']],
  ])('%s', async (_label, nodes, names) => {
    expect((await plan(nodes)).map(([name]) => name)).toEqual(names);
  });

  it('keeps the data: the PNG decoded, the text as typed, the record as JSON', async () => {
    const planned = await plan([node('1', 'image', 'Pic', { content: pngDataUrl }), node('2', 'text', 'T', { content: '你好' }), node('3', 'group', 'G')]);
    expect(planned[0]).toEqual(['Pic.png', pngBytes.length]);
    expect(planned[1]).toEqual(['T.txt', '你好']);
    expect(JSON.parse(planned[2][1] as string)).toMatchObject({ id: '3', type: 'group' });
    expect((planned[2][1] as string).split('\n')[1]).toBe('  "id": "3",');
  });

  it('names entries that need no reading first, in node order', async () => {
    const names = (await plan([node('1', 'image', 'X', { storageKey: 'image:cat1' }), node('2', 'image', 'X', { content: pngDataUrl })])).map(([n]) => n);
    expect(names).toEqual(['X.png', 'X-1.png']);
    const entries = await planNodeEntries([node('1', 'image', 'X', { storageKey: 'image:cat1' }), node('2', 'image', 'X', { content: pngDataUrl })], reader);
    expect(entries.find((e) => e.name === 'X.png')!.data).not.toBe(blobs.get('image:cat1'));
  });
});
