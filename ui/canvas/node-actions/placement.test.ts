import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../../canvas-model/types';
import type { BatchImage } from '../generation/runTypes';
import { batchImageCopy, duplicatedNode, framePosition, steppedFontSize, withBatchPrimary, withFreeResizeToggled, withoutBatchImage } from './placement';

const node = (over: Partial<CanvasNode> & { metadata?: CanvasNode['metadata'] }): CanvasNode => ({
  id: 'n1',
  type: 'image',
  title: 'Pic',
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata: {},
  ...over,
});

const item = (id: string, w: number, h: number, content = `blob:${id}`): BatchImage => ({
  id,
  status: 'success',
  content,
  storageKey: `image:${id}`,
  naturalWidth: w,
  naturalHeight: h,
  bytes: w * h,
  mimeType: 'image/png',
});

const centre = (n: CanvasNode) => ({ x: n.position.x + n.width / 2, y: n.position.y + n.height / 2 });

describe('free resize', () => {
  it.each([
    // [box, natural size, expected box after locking]
    [{ w: 400, h: 100 }, { w: 1000, h: 1000 }, { w: 400, h: 400 }],
    [{ w: 400, h: 300 }, { w: 2000, h: 1000 }, { w: 400, h: 200 }],
    [{ w: 300, h: 150 }, { w: 0, h: 0 }, { w: 300, h: 150 }],
  ])('locking a free %o image of natural %o gives %o about the same vertical centre', (box, natural, want) => {
    const before = node({ position: { x: 10, y: 50 }, width: box.w, height: box.h, metadata: { freeResize: true, naturalWidth: natural.w, naturalHeight: natural.h } });
    const after = withFreeResizeToggled(before);
    expect(after.metadata.freeResize).toBe(false);
    expect([after.width, after.height]).toEqual([want.w, want.h]);
    expect(after.position.x).toBe(10);
    expect(centre(after).y).toBe(centre(before).y);
  });

  it('only flips the flag when freeing, or on a node that is not an image', () => {
    const image = withFreeResizeToggled(node({ width: 400, height: 100, metadata: { naturalWidth: 1000, naturalHeight: 1000 } }));
    expect([image.metadata.freeResize, image.width, image.height]).toEqual([true, 400, 100]);
    const video = withFreeResizeToggled(node({ type: 'video', width: 400, height: 100, metadata: { freeResize: true, naturalWidth: 1000, naturalHeight: 1000 } }));
    expect([video.metadata.freeResize, video.width, video.height]).toEqual([false, 400, 100]);
  });
});

describe('font size steps', () => {
  it.each([
    [undefined, 'smaller', 12],
    [undefined, 'larger', 16],
    [12, 'smaller', 10],
    [11, 'smaller', 10],
    [10, 'smaller', 10],
    [30, 'larger', 32],
    [31, 'larger', 32],
    [32, 'larger', 32],
  ] as const)('%s made %s is %i', (current, direction, want) => {
    expect(steppedFontSize(current, direction)).toBe(want);
  });
});

describe('batch primary', () => {
  const batch = (over: CanvasNode['metadata'] = {}) =>
    node({
      position: { x: 100, y: 100 },
      width: 400,
      height: 300,
      metadata: { content: 'blob:a', primaryImageId: 'a', images: [item('a', 800, 600), item('b', 600, 800), item('c', 300, 100)], count: 3, ...over },
    });

  it.each([
    // the third picture, 300 × 100, fits a 400 square without growing past its own size
    ['c', { width: 300, height: 100 }, [300, 100]],
    ['b', { width: 300, height: 400 }, [600, 800]],
  ])('setting %s fits its aspect in a square of the larger side and keeps the centre', (id, box, natural) => {
    const before = batch();
    const after = withBatchPrimary(before, id);
    expect({ width: after.width, height: after.height }).toEqual(box);
    expect(centre(after)).toEqual(centre(before));
    expect(after.metadata).toMatchObject({ primaryImageId: id, content: `blob:${id}`, storageKey: `image:${id}`, naturalWidth: natural[0], naturalHeight: natural[1] });
  });

  it('keeps the box of a free-resizing node and ignores items without content', () => {
    const free = withBatchPrimary(batch({ freeResize: true }), 'c');
    expect([free.width, free.height, free.metadata.content]).toEqual([400, 300, 'blob:c']);
    const empty = batch({ images: [item('a', 800, 600), { ...item('e', 0, 0), content: '', status: 'loading' }] });
    expect(withBatchPrimary(empty, 'e')).toBe(empty);
  });

  it('sets a text alternative as the shown text', () => {
    const text = node({ type: 'text', metadata: { content: 'one', primaryTextId: 't1', texts: [{ id: 't1', content: 'one' }, { id: 't2', content: 'two' }, { id: 't3', content: '' }] } });
    expect(withBatchPrimary(text, 't2').metadata).toMatchObject({ content: 'two', primaryTextId: 't2' });
    expect(withBatchPrimary(text, 't3')).toBe(text);
  });
});

describe('deleting a batch image', () => {
  const three = node({
    position: { x: 0, y: 0 },
    width: 400,
    height: 400,
    metadata: { content: 'blob:a', storageKey: 'image:a', primaryImageId: 'a', images: [item('a', 1000, 1000), item('b', 1000, 500), item('c', 500, 1000)], count: 3 },
  });

  it('deleting the primary of three makes the former second the primary and the content, refitted about the centre', () => {
    const { node: after, collapse } = withoutBatchImage(three, 'a');
    expect(collapse).toBe(false);
    expect(after.metadata).toMatchObject({ primaryImageId: 'b', content: 'blob:b', storageKey: 'image:b', naturalWidth: 1000, naturalHeight: 500, count: 2 });
    expect((after.metadata.images as BatchImage[]).map((i) => i.id)).toEqual(['b', 'c']);
    expect([after.width, after.height]).toEqual([400, 200]);
    expect(centre(after)).toEqual({ x: 200, y: 200 });
  });

  it('deleting another image leaves the shown one alone', () => {
    const { node: after } = withoutBatchImage(three, 'c');
    expect(after.metadata).toMatchObject({ primaryImageId: 'a', content: 'blob:a', count: 2 });
    expect([after.width, after.height]).toEqual([400, 400]);
  });

  it.each([
    [['a', 'b'], 'b', true],
    [['a'], 'a', true],
    [['a', 'b', 'c'], 'b', false],
  ])('from a batch of %j, deleting %s collapses: %s', (ids, gone, collapse) => {
    const n = node({ metadata: { primaryImageId: 'a', content: 'blob:a', images: ids.map((i) => item(i, 10, 10)) } });
    expect(withoutBatchImage(n, gone).collapse).toBe(collapse);
  });

  it('the last image gone clears the primary id; an empty next item only takes the id', () => {
    const single = node({ metadata: { primaryImageId: 'a', content: 'blob:a', images: [item('a', 10, 10)] } });
    expect(withoutBatchImage(single, 'a').node.metadata).not.toHaveProperty('primaryImageId');
    const pending = node({ metadata: { primaryImageId: 'a', content: 'blob:a', images: [item('a', 10, 10), { ...item('p', 0, 0), content: '', status: 'loading' }] } });
    const after = withoutBatchImage(pending, 'a').node;
    expect(after.metadata).toMatchObject({ primaryImageId: 'p', content: 'blob:a' });
    expect([after.width, after.height]).toEqual([340, 240]);
  });
});

describe('copies', () => {
  it('duplicating a node twice gives two copies at +36,+36 of it, each titled with one " Copy"', () => {
    const source = node({ position: { x: 50, y: 70 }, metadata: { content: 'blob:x', groupId: 'g1', prompt: 'p' } });
    const copies = [duplicatedNode(source, 1000), duplicatedNode(source, 1001)];
    for (const copy of copies) {
      expect(copy.position).toEqual({ x: 86, y: 106 });
      expect(copy.title).toBe('Pic Copy');
      expect(copy.metadata).toEqual(source.metadata);
      expect(copy.id).toMatch(/^image-100[01]-[a-z0-9]{1,5}$/);
    }
    expect(copies[0].id).not.toBe(copies[1].id);
  });

  it('a batch image copy sits beyond the cards, centred on the node, with the run settings', () => {
    const source = node({
      position: { x: 100, y: 100 },
      width: 400,
      height: 300,
      title: 'Batch',
      metadata: { prompt: 'cats', model: 'm', size: '4:3', quality: 'high', generationType: 'generation', references: ['image:r'], images: [item('a', 800, 600), item('b', 1600, 400)] },
    });
    const copy = batchImageCopy(source, 'b')!;
    expect(copy.id).toHaveLength(21);
    expect(copy.title).toBe('Batch');
    expect([copy.width, copy.height]).toEqual([400, 100]);
    expect(copy.position).toEqual({ x: 100 + 800 + 96, y: 250 - 50 });
    expect(copy.metadata).toMatchObject({ content: 'blob:b', storageKey: 'image:b', status: 'success', prompt: 'cats', model: 'm', size: '4:3', quality: 'high', references: ['image:r'] });
    expect(batchImageCopy(source, 'missing')).toBeUndefined();
  });
});

describe('video frame placement', () => {
  const video = node({ id: 'v', type: 'video', position: { x: 0, y: 0 }, width: 420, height: 236 });
  const frame = { width: 420, height: 236.25 };
  const at = (id: string, x: number, y: number, width = 340, height = 240) => node({ id, position: { x, y }, width, height });

  it.each([
    ['nothing beside it', [], 0 - 0.125],
    ['a node directly right: below it, one step', [at('r', 516, 0)], -0.125 + 236.25 + 24],
    ['a tall node right: several steps', [at('r', 600, -50, 200, 700)], -0.125 + 3 * (236.25 + 24)],
    ['a node touching the frame only at its edge', [at('r', 516, 236.125)], -0.125],
    ['a node further right', [at('r', 1100, 0)], -0.125],
  ])('%s', (_what, others, y) => {
    const p = framePosition(video, frame, [video, ...others]);
    expect(p.x).toBe(516);
    expect(p.y).toBeCloseTo(y, 6);
  });
});
