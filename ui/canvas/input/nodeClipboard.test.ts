import { describe, expect, it } from 'vitest';

import type { CanvasConnection, CanvasNode } from '../../canvas-model/types';
import { copySelection, pasteFromClipboard } from './nodeClipboard';

const n = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}, groupId?: string): CanvasNode => ({
  id,
  type: extra.type ?? 'text',
  title: extra.title ?? id,
  position: { x, y },
  width: extra.width ?? 100,
  height: extra.height ?? 50,
  metadata: groupId ? { groupId } : {},
});
const c = (id: string, from: string, to: string): CanvasConnection => ({ id, fromNodeId: from, toNodeId: to });

const nodes = [
  n('g', 0, 0, { type: 'group', width: 400, height: 300 }),
  n('a', 20, 20, {}, 'g'),
  n('b', 200, 100, { title: 'b Copy' }, 'g'),
  n('x', 900, 900),
];
const connections = [c('c1', 'a', 'b'), c('c2', 'b', 'x'), c('c3', 'x', 'a')];

describe('node clipboard', () => {
  it('copies nothing without a selection, and the selected nodes in canvas order with inner connections', () => {
    expect(copySelection(nodes, connections, new Set())).toBeNull();
    const copied = copySelection(nodes, connections, new Set(['b', 'a']))!;
    expect(copied.nodes.map((x) => x.id)).toEqual(['a', 'b']);
    expect(copied.connections.map((x) => x.id)).toEqual(['c1']);
    copied.nodes[0].metadata.title = 'changed';
    expect(nodes[1].metadata.title).toBeUndefined();
  });

  it.each([
    ['group copied with its members', ['g', 'a', 'b'], { a: 'g', b: 'g' }],
    ['members without their group', ['a', 'b'], { a: undefined, b: undefined }],
    ['group without its members', ['g'], {}],
  ])('remaps groups: %s', (_what, ids, groups: Record<string, string | undefined>) => {
    const pasted = pasteFromClipboard(copySelection(nodes, connections, new Set(ids)), { x: 0, y: 0 }, 1000)!;
    const newIdOf = new Map(ids.map((id, i) => [id, pasted.nodes[i].id]));
    for (const [id, group] of Object.entries(groups)) {
      const node = pasted.nodes[ids.indexOf(id)];
      expect(node.metadata.groupId).toBe(group ? newIdOf.get(group) : undefined);
      expect('groupId' in node.metadata).toBe(group !== undefined);
    }
  });

  it('names, ids, centring and the connections of a paste', () => {
    const clipboard = copySelection(nodes, connections, new Set(['a', 'b', 'x']))!;
    clipboard.connections.push(c('dangling', 'a', 'gone'));
    const pasted = pasteFromClipboard(clipboard, { x: 1000, y: 500 }, 1234)!;
    expect(pasted.nodes.map((x) => x.title)).toEqual(['a Copy', 'b Copy', 'x Copy']);
    pasted.nodes.forEach((x, i) => expect(x.id).toMatch(new RegExp(`^text-1234-${i}-[0-9a-z]{1,5}$`)));
    // The box of the copies (20..1000, 20..950) is centred on the view centre.
    const minX = Math.min(...pasted.nodes.map((x) => x.position.x));
    const maxX = Math.max(...pasted.nodes.map((x) => x.position.x + x.width));
    const minY = Math.min(...pasted.nodes.map((x) => x.position.y));
    const maxY = Math.max(...pasted.nodes.map((x) => x.position.y + x.height));
    expect([(minX + maxX) / 2, (minY + maxY) / 2]).toEqual([1000, 500]);
    const ids = pasted.nodes.map((x) => x.id);
    expect(pasted.connections.map((x) => [x.fromNodeId, x.toNodeId])).toEqual([
      [ids[0], ids[1]],
      [ids[1], ids[2]],
      [ids[2], ids[0]],
    ]);
    pasted.connections.forEach((x, j) => expect(x.id).toMatch(new RegExp(`^conn-1234-${j}-`)));
  });

  it('pastes another copy at the same place, and nothing from an empty clipboard', () => {
    const clipboard = copySelection(nodes, connections, new Set(['a']))!;
    const one = pasteFromClipboard(clipboard, { x: 5, y: 5 })!;
    const two = pasteFromClipboard(clipboard, { x: 5, y: 5 })!;
    expect(two.nodes[0].position).toEqual(one.nodes[0].position);
    expect(two.nodes[0].id).not.toBe(one.nodes[0].id);
    expect(two.nodes[0].title).toBe('a Copy');
    expect(pasteFromClipboard(null, { x: 0, y: 0 })).toBeNull();
    expect(pasteFromClipboard({ nodes: [], connections: [] }, { x: 0, y: 0 })).toBeNull();
  });
});
