import { describe, expect, it } from 'vitest';

import {
  connectionHandlePoint,
  findGroupAtNodeCentre,
  findGroupUnderSelection,
  fitAspectInBox,
  fitNodesIntoGroup,
  fitWithin,
  nodesBoundingBox,
  resolveConnectionEnds,
} from './geometry';
import type { CanvasNode } from './types';

function node(id: string, type: string, x: number, y: number, width = 100, height = 100, metadata = {}): CanvasNode {
  return { id, type, title: id, position: { x, y }, width, height, metadata };
}

describe('fitWithin', () => {
  it.each([
    [[100, 50], { width: 100, height: 50 }],
    [[2000, 1000], { width: 640, height: 320 }],
    [[0, 0], { width: 1, height: 1 }],
    [[1000, 2000, 420, 420], { width: 210, height: 420 }],
  ])('%j gives %j', (args, expected) => {
    expect(fitWithin(...(args as [number, number]))).toEqual(expected);
  });
});

describe('fitAspectInBox', () => {
  it.each([
    ['1:5', 340, 240, { width: 340, height: 240 }],
    ['1024x1536 (hd)', 340, 240, { width: 160, height: 240 }],
    ['2:1', 340, 240, { width: 340, height: 170 }],
    ['abc', 340, 240, undefined],
    ['x16:9', 340, 240, undefined],
  ])('%s in %d × %d', (size, w, h, expected) => {
    expect(fitAspectInBox(size, w, h)).toEqual(expected);
  });

  it('takes the height branch for 16:9 in 420 × 236', () => {
    const fit = fitAspectInBox('16:9', 420, 236)!;
    expect(fit.height).toBe(236);
    expect(fit.width).toBeCloseTo(419.555, 2);
  });
});

describe('group fitting', () => {
  const outer = node('outer', 'group', 0, 0, 1000, 1000);
  const inner = node('inner', 'group', 100, 100, 400, 400);

  it('takes the group drawn on top among nested groups, and none when a group is dragged', () => {
    const a = node('a', 'image', 200, 200);
    expect(findGroupUnderSelection(['a'], [outer, inner, a])?.id).toBe('inner');
    expect(findGroupUnderSelection(['a'], [inner, outer, a])?.id).toBe('outer');
    expect(findGroupUnderSelection(['a', 'inner'], [outer, inner, a])).toBeUndefined();
    expect(findGroupAtNodeCentre(inner, [outer, inner, a])).toBe('outer');
  });

  it('counts a centre on the edge as inside', () => {
    const a = node('a', 'text', 450, 450); // centre (500, 500) on inner's corner
    expect(findGroupUnderSelection(['a'], [inner, a])?.id).toBe('inner');
  });

  it.each([
    ['overflowing right', 450, 200, 100, 100, { x: 376, y: 200 }],
    ['left of the inset', 105, 300, 100, 100, { x: 124, y: 300 }],
    ['already inside', 200, 200, 100, 100, { x: 200, y: 200 }],
    ['wider than the inset', 110, 110, 500, 100, { x: 124, y: 124 }],
  ])('moves a node %s', (_label, x, y, w, h, expected) => {
    const a = node('a', 'image', x, y, w, h);
    const other = node('b', 'text', 5000, 5000);
    const result = fitNodesIntoGroup(['a'], [inner, a, other], inner);
    expect(result[1].position).toEqual(expected);
    expect(result[1].metadata.groupId).toBe('inner');
    expect(result[2]).toBe(other);
    expect(result[0]).toBe(inner);
  });

  it('keeps the block shape of several nodes', () => {
    const a = node('a', 'image', 450, 150);
    const b = node('b', 'image', 460, 300);
    const [, ma, mb] = fitNodesIntoGroup(['a', 'b'], [inner, a, b], inner);
    expect(mb.position.x - ma.position.x).toBe(10);
    expect(mb.position.y - ma.position.y).toBe(150);
    expect(nodesBoundingBox([ma, mb]).right).toBe(476);
  });

  it('bounds of an empty list are inverted infinities', () => {
    expect(nodesBoundingBox([])).toEqual({ left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity });
  });
});

describe('resolveConnectionEnds', () => {
  const nodes = [
    node('img', 'image', 0, 0),
    node('txt', 'text', 0, 0),
    node('cfg', 'config', 0, 0),
    node('cfg2', 'config', 0, 0),
    node('grp', 'group', 0, 0),
  ];
  it.each([
    ['img', 'txt', 'source', { fromNodeId: 'img', toNodeId: 'txt' }],
    ['img', 'cfg', 'target', { fromNodeId: 'img', toNodeId: 'cfg' }],
    ['cfg', 'img', 'target', { fromNodeId: 'img', toNodeId: 'cfg' }],
    ['txt', 'img', 'target', { fromNodeId: 'img', toNodeId: 'txt' }],
    ['grp', 'img', 'source', { fromNodeId: 'grp', toNodeId: 'img' }],
    ['cfg', 'cfg2', 'source', undefined],
    ['img', 'img', 'source', undefined],
    ['img', 'grp', 'source', undefined],
    ['grp', 'img', 'target', undefined],
    ['img', 'missing', 'source', undefined],
  ] as const)('%s → %s from a %s handle', (from, to, handle, expected) => {
    expect(resolveConnectionEnds(from, to, nodes, handle)).toEqual(expected);
  });

  it('places the handle point on the node middle', () => {
    const n = node('n', 'image', 10, 20, 100, 40);
    expect(connectionHandlePoint(n, { handleType: 'source' })).toEqual({ x: 10, y: 40 });
    expect(connectionHandlePoint(n, { handleType: 'target' })).toEqual({ x: 110, y: 40 });
  });
});
