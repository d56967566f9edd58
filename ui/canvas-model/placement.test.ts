import { describe, expect, it } from 'vitest';

import { diagonal, downward, placeClear, rectsOverlap, rightward, type PlacementRule } from './placement';
import type { CanvasNode } from './types';

const node = (id: string, x: number, y: number, width = 100, height = 100, type = 'image'): CanvasNode => ({ id, type, title: id, position: { x, y }, width, height, metadata: {} });

const rect = (n: CanvasNode) => ({ left: n.position.x, top: n.position.y, right: n.position.x + n.width, bottom: n.position.y + n.height });

describe('the nearest free place', () => {
  it.each<[string, CanvasNode[], CanvasNode[], PlacementRule, Array<[number, number]>]>([
    ['an empty canvas keeps the given place', [node('new', 0, 0)], [], rightward, [[0, 0]]],
    ['a node beside the place keeps it: touching edges are free', [node('new', 100, 0)], [node('a', 0, 0)], rightward, [[100, 0]]],
    ['a node on the place: past it, the gap beyond', [node('new', 200, 0)], [node('a', 250, 20)], rightward, [[446, 0]]],
    ['a row of nodes: past all of them', [node('new', 200, 0)], [node('a', 250, 0), node('b', 400, 50), node('c', 560, 0)], rightward, [[756, 0]]],
    ['a node out of the way further on stays out of the way', [node('new', 200, 0)], [node('a', 250, 0), node('far', 900, 0)], rightward, [[446, 0]]],
    // A result given a place on its own wide source (its kind's default width) steps past it.
    ['a result placed on its own source', [node('new', 436, 100, 420, 280, 'text')], [node('src', 0, 0, 640, 480)], rightward, [[736, 100]]],
    ['downward, jumping past, steps below the node in the way', [node('new', 0, 0, 100, 50)], [node('a', 0, 20, 100, 100)], { ...downward, step: 'past' }, [[0, 144]]],
    // Diagonal moves stop at whichever edge frees them first.
    ['diagonal: clear of the nearer edge', [node('new', 0, 0)], [node('a', 50, -200, 100, 1000)], diagonal, [[190, 190]]],
    ['diagonal: below a wide node', [node('new', 0, 0)], [node('a', -500, -10, 2000, 120)], diagonal, [[150, 150]]],
    [
      'a block moves as one and ignores its own members',
      [node('t1', 200, 0), node('t2', 316, 0)],
      [node('a', 400, 0)],
      rightward,
      [
        [596, 0],
        [712, 0],
      ],
    ],
    ['a group frame is not in the way of a plain node', [node('new', 0, 0)], [node('g', -100, -100, 800, 800, 'group')], rightward, [[0, 0]]],
    ['a group frame is in the way of a pasted group', [node('new', 0, 0, 100, 100, 'group')], [node('g', -100, -100, 300, 300, 'group')], rightward, [[296, 0]]],
  ])('%s', (_name, placed, nodes, rule, expected) => {
    const result = placeClear(placed, nodes, rule);
    expect(result.map((n) => [n.position.x, n.position.y])).toEqual(expected);
    for (const n of result) for (const other of nodes.filter((o) => o.type !== 'group' || n.type === 'group')) expect(rectsOverlap(rect(n), rect(other))).toBe(false);
  });

  it('keeps sizes, ids and metadata of what it moves', () => {
    const [moved] = placeClear([{ ...node('new', 0, 0), metadata: { prompt: 'p' } }], [node('a', 0, 0)], rightward);
    expect(moved).toMatchObject({ id: 'new', width: 100, height: 100, metadata: { prompt: 'p' } });
  });
});

describe('stepping by the block\'s own size', () => {
  it.each<[string, CanvasNode[], number]>([
    ['a node in the way: steps of its own height and the gap until clear', [node('a', 0, 20, 100, 100)], 148],
    ['a tall node: steps until past it', [node('a', 0, 0, 100, 300)], 370],
    ['nothing in the way', [node('a', 200, 0)], 0],
  ])('%s', (_name, nodes, y) => {
    const [placed] = placeClear([node('new', 0, 0, 100, 50)], nodes, downward);
    expect(placed.position).toEqual({ x: 0, y });
  });
});
