// Where a run's new node lands: the place its kind gives, and past any node standing there.
import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../../canvas-model/types';
import { harness, node, settle } from './runTestKit';

const overlaps = (a: CanvasNode, b: CanvasNode) =>
  a.position.x < b.position.x + b.width && a.position.x + a.width > b.position.x && a.position.y < b.position.y + b.height && a.position.y + a.height > b.position.y;

describe('a run\'s new node', () => {
  it.each<[string, CanvasNode[], 'image' | 'text' | 'video' | 'audio', { x: number; y: number }]>([
    ['an image from a config node, nothing in the way', [node('src', 'config', 100, 50)], 'image', { x: 536, y: 50 }],
    // The text kind's offset assumes a default-size source; a wide image would be covered by its own text.
    ['a text from a wide image node: past the image itself', [node('src', 'image', 0, 0, { content: 'blob:pic' }, { width: 640, height: 480 })], 'text', { x: 736, y: 0 }],
    ['a video from an audio node with a node where it would go', [node('src', 'audio', 0, 0, { content: 'blob:a' }, { width: 340, height: 120 }), node('wall', 'text', 450, 0)], 'video', { x: 886, y: 0 }],
    ['an audio from a text node with two nodes in a row in the way', [node('src', 'text', 0, 0, { content: 'hello' }), node('w1', 'image', 440, 0), node('w2', 'image', 800, 60)], 'audio', { x: 1236, y: 60 }],
  ])('%s', async (_case, nodes, mode, position) => {
    const h = harness(nodes);
    void h.runs.generateFromNode('src', mode, 'a prompt');
    await settle();
    const [made] = h.added(nodes.map((n) => n.id));
    expect(made.position).toEqual(position);
    for (const other of nodes) expect(overlaps(made, other), `covers ${other.id}`).toBe(false);
  });
});
