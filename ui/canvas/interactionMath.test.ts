import { describe, expect, it } from 'vitest';

import type { CanvasConnection, CanvasNode } from '../canvas-model/types';
import {
  applyDragOffset,
  batchCardPosition,
  connectionControlOffset,
  connectNodes,
  dragStartPositions,
  findConnectionTarget,
  nodesInBox,
  removeNodes,
  resizeStep,
  selectionAfterPress,
  settleDrop,
  type ResizeStart,
} from './interactionMath';

const node = (id: string, type: string, x: number, y: number, width = 100, height = 100, groupId?: string): CanvasNode => ({
  id,
  type,
  title: id,
  position: { x, y },
  width,
  height,
  metadata: groupId ? { groupId } : {},
});

describe('selection on press', () => {
  it.each([
    { current: [], id: 'a', toggle: false, expected: ['a'] },
    { current: ['a', 'b'], id: 'a', toggle: false, expected: ['a', 'b'] },
    { current: ['a', 'b'], id: 'c', toggle: false, expected: ['c'] },
    { current: ['a', 'b'], id: 'a', toggle: true, expected: ['b'] },
    { current: ['a'], id: 'b', toggle: true, expected: ['a', 'b'] },
  ])('$current + $id (toggle $toggle)', ({ current, id, toggle, expected }) => {
    expect([...selectionAfterPress(new Set(current), id, toggle)].sort()).toEqual(expected);
  });
});

describe('box selection', () => {
  const nodes = [node('a', 'text', 0, 0), node('b', 'text', 200, 0)];
  it.each([
    { name: 'overlapping a', box: [-10, -10, 10, 10], expected: ['a'] },
    { name: 'touching the right edge of a only', box: [100, 0, 150, 50], expected: [] },
    { name: 'touching the left edge of b only', box: [150, 0, 200, 50], expected: [] },
    { name: 'drawn backwards over both', box: [250, 50, 50, 60], expected: ['a', 'b'] },
    { name: 'touching the bottom edge', box: [0, 100, 50, 150], expected: [] },
  ])('$name', ({ box, expected }) => {
    const [sx, sy, cx, cy] = box;
    expect(nodesInBox({ startWorldX: sx, startWorldY: sy, currentWorldX: cx, currentWorldY: cy }, nodes)).toEqual(expected);
  });
});

describe('drag end states', () => {
  const group = node('g', 'group', 0, 0, 760, 480);
  it('carries the members of a dragged group', () => {
    const nodes = [group, node('m', 'text', 50, 50, 100, 100, 'g'), node('o', 'text', 2000, 0)];
    expect(dragStartPositions(new Set(['g']), nodes).map((s) => s.id)).toEqual(['g', 'm']);
  });
  it('moves three nodes into a group by one offset, 24 units inside its edges', () => {
    const nodes = [group, node('a', 'text', 700, 100), node('b', 'text', 820, 100), node('c', 'image', 700, 220)];
    const out = settleDrop(nodes, ['a', 'b', 'c']);
    const [a, b, c] = out.slice(1);
    expect([a, b, c].every((n) => n.metadata.groupId === 'g')).toBe(true);
    expect(b.position.x + b.width).toBe(760 - 24);
    expect(a.position.x - b.position.x).toBe(-120);
    expect(c.position.y - a.position.y).toBe(120);
  });
  it('takes a member dragged out of every group out of its group', () => {
    const out = settleDrop([group, node('m', 'text', 2000, 2000, 100, 100, 'g')], ['m']);
    expect(out[1].metadata).not.toHaveProperty('groupId');
  });
  it('never puts a group dragged with other nodes into another group', () => {
    const other = node('g2', 'group', 0, 0, 2000, 2000);
    const out = settleDrop([other, node('g', 'group', 100, 100, 300, 300), node('t', 'text', 150, 150)], ['g', 't']);
    expect(out[1].metadata.groupId).toBeUndefined();
    expect(out[2].metadata.groupId).toBe('g');
  });
  it('keeps the objects of nodes that did not move', () => {
    const nodes = [node('a', 'text', 0, 0), node('b', 'text', 10, 10)];
    const moved = applyDragOffset(nodes, [{ id: 'a', x: 0, y: 0 }], 5, 5);
    expect(moved[1]).toBe(nodes[1]);
    expect(moved[0].position).toEqual({ x: 5, y: 5 });
    expect(applyDragOffset(moved, [{ id: 'a', x: 0, y: 0 }], 5, 5)).toBe(moved);
  });
});

describe('connection targets', () => {
  // a is pressed at its source handle; targets to the right.
  const pending = { nodeId: 'a', handleType: 'source' as const };
  const nodes = [
    node('a', 'text', 0, 0),
    node('below', 'image', 300, 0),
    node('top', 'image', 300, 0),
    node('grp', 'group', 0, 1000, 400, 400),
    node('far', 'image', 3000, 0),
  ];
  it.each([
    { name: 'inside picks the topmost', p: { x: 350, y: 50 }, k: 1, target: 'top', near: true },
    { name: 'within the margin of a node', p: { x: 3000 - 20, y: 5 }, k: 1, target: 'far', near: true },
    { name: 'nothing near', p: { x: 1500, y: 500 }, k: 1, target: undefined, near: false },
    { name: 'near a group that refuses', p: { x: 200, y: 1200 }, k: 1, target: undefined, near: true },
    { name: 'margin grows when zoomed out', p: { x: 3000 - 60, y: 5 }, k: 0.5, target: 'far', near: true },
    { name: 'the pressed node itself is never a target', p: { x: 50, y: 50 }, k: 1, target: undefined, near: true },
  ])('$name', ({ p, k, target, near }) => {
    const r = findConnectionTarget(p, k, pending, nodes);
    expect(r.target?.id).toBe(target);
    expect(r.nearAny).toBe(near);
  });
  it('prefers a node the pointer is inside over a handle snap of another', () => {
    // b's target handle (left middle, 300,150) lies inside c.
    const list = [node('a', 'text', 0, 0), node('b', 'image', 300, 100), node('c', 'image', 280, 140, 100, 100)];
    const r = findConnectionTarget({ x: 290, y: 150 }, 1, pending, [list[0], list[2], list[1]]);
    expect(r.target?.id).toBe('c');
  });
  it('refuses config to config and adds a connection only once', () => {
    const list = [node('c1', 'config', 0, 0), node('c2', 'config', 300, 0), node('t', 'text', 600, 0)];
    expect(connectNodes({ nodeId: 'c1', handleType: 'target' }, 'c2', list, [], () => 'x').kind).toBe('refused');
    const first = connectNodes({ nodeId: 't', handleType: 'source' }, 'c2', list, [], () => 'x');
    expect(first).toEqual({ kind: 'added', connections: [{ id: 'x', fromNodeId: 't', toNodeId: 'c2' }] });
    const conns = (first as { connections: CanvasConnection[] }).connections;
    expect(connectNodes({ nodeId: 't', handleType: 'source' }, 'c2', list, conns, () => 'y').kind).toBe('duplicate');
  });
});

describe('deleting', () => {
  it('frees the members of a removed group and drops touching connections', () => {
    const nodes = [node('g', 'group', 0, 0), node('m', 'text', 10, 10, 10, 10, 'g'), node('o', 'text', 500, 0)];
    const connections = [
      { id: 'c1', fromNodeId: 'm', toNodeId: 'o' },
      { id: 'c2', fromNodeId: 'o', toNodeId: 'g' },
    ];
    const out = removeNodes(nodes, connections, ['g']);
    expect(out.nodes.map((n) => n.id)).toEqual(['m', 'o']);
    expect(out.nodes[0].metadata).not.toHaveProperty('groupId');
    expect(out.nodes[1]).toBe(nodes[2]);
    expect(out.connections.map((c) => c.id)).toEqual(['c1']);
  });
});

describe('resize steps', () => {
  const base: ResizeStart = { corner: 'bottom-right', startLeft: 0, startTop: 0, startWidth: 400, startHeight: 300, keepRatio: false, ratio: 4 / 3 };
  it.each([
    { name: 'free bottom-right', s: base, d: [50, 20], out: { width: 450, height: 320, position: { x: 0, y: 0 } } },
    { name: 'free minimum', s: base, d: [-1000, -1000], out: { width: 220, height: 160, position: { x: 0, y: 0 } } },
    {
      name: 'top-left keeps the bottom-right corner',
      s: { ...base, corner: 'top-left' as const, keepRatio: true },
      d: [-80, 10],
      out: { width: 480, height: 360, position: { x: -80, y: -60 } },
    },
    {
      name: 'ratio reaches the width bound first',
      s: { ...base, keepRatio: true, ratio: 0.5, startWidth: 300, startHeight: 600 },
      d: [-1000, -10],
      out: { width: 220, height: 440, position: { x: 0, y: 0 } },
    },
    {
      name: 'ratio reaches the height bound first',
      s: { ...base, keepRatio: true, ratio: 4, startWidth: 800, startHeight: 200 },
      d: [-1000, 0],
      out: { width: 640, height: 160, position: { x: 0, y: 0 } },
    },
  ])('$name', ({ s, d, out }) => {
    expect(resizeStep(s, d[0], d[1])).toEqual(out);
  });
});

describe('curves and batches', () => {
  it.each([
    { dx: 40, c: 50 },
    { dx: -40, c: 50 },
    { dx: 300, c: 150 },
  ])('control offset for dx $dx is $c', ({ dx, c }) => {
    expect(connectionControlOffset({ x: 0, y: 0 }, { x: dx, y: 10 })).toBe(c);
  });
  it('lays seven images out as four above and two beside the node', () => {
    const slots = [0, 1, 2, 3, 4, 5].map((i) => batchCardPosition(i, 7, 100, 50));
    expect(slots).toEqual([
      { x: 0, y: -68 },
      { x: 118, y: -68 },
      { x: 236, y: -68 },
      { x: 354, y: -68 },
      { x: 118, y: 0 },
      { x: 236, y: 0 },
    ]);
    expect(batchCardPosition(0, 2, 100, 50)).toEqual({ x: 118, y: 0 });
  });
});
