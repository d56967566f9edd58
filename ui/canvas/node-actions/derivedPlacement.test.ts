// Derived nodes land where their action puts them, and past the nodes already standing there.
import { describe, expect, it, vi } from 'vitest';

import type { CanvasConnection, CanvasNode, StoredMedia } from '../../canvas-model/types';
import { splitToNodes, upscaleToNewNode, type EditorResultHost } from './editorResults';

vi.mock('../../composer/editors/tools/imageTools', () => ({
  cropImage: async () => 'data:image/png;base64,crop',
  resizeImage: async () => 'data:image/png;base64,up',
  splitImage: async (_s: string, grid: { rows: number; columns: number }) =>
    Array.from({ length: grid.rows * grid.columns }, (_, i) => ({ dataUrl: `data:image/png;base64,t${i}`, row: Math.floor(i / grid.columns), column: i % grid.columns })),
}));

const source: CanvasNode = { id: 'src', type: 'image', title: 'Pic', position: { x: 0, y: 0 }, width: 400, height: 300, metadata: { content: 'blob:pic' } };

function host(nodes: CanvasNode[]) {
  const state = { nodes, connections: [] as CanvasConnection[] };
  const h: EditorResultHost = {
    setNodes: (update) => void (state.nodes = update(state.nodes)),
    setConnections: (update) => void (state.connections = update(state.connections)),
    setSelectedNodeIds: () => {},
    setSelectedConnectionId: () => {},
    openPanel: () => {},
    closeDialog: () => {},
    notify: () => {},
    t: (key: string) => key,
    uploadImage: async (): Promise<StoredMedia> => ({ url: 'blob:x', storageKey: 'image:x', width: 800, height: 600, bytes: 1, mimeType: 'image/png' }),
  } as EditorResultHost;
  return { h, state };
}

const overlaps = (a: CanvasNode, b: CanvasNode) =>
  a.position.x < b.position.x + b.width && a.position.x + a.width > b.position.x && a.position.y < b.position.y + b.height && a.position.y + a.height > b.position.y;

describe('derived image nodes', () => {
  it('an upscale after a split goes past the tiles, and a second split moves its tiles past both as one block', async () => {
    const { h, state } = host([source]);
    await splitToNodes(h, source, { rows: 2, columns: 2, horizontalLines: [], verticalLines: [] });
    const tiles = state.nodes.slice(1);
    // The first split has the place its action gives: 96 right of the source, 16 apart.
    expect(tiles.map((n) => [n.position.x, n.position.y])).toEqual([
      [496, 0],
      [712, 0],
      [496, 166],
      [712, 166],
    ]);
    await upscaleToNewNode(h, source, { targetLongEdge: 800, algorithm: 'high' } as never);
    const upscaled = state.nodes[state.nodes.length - 1];
    expect(upscaled.position).toEqual({ x: 712 + 200 + 96, y: 0 });
    await splitToNodes(h, source, { rows: 1, columns: 2, horizontalLines: [], verticalLines: [] });
    const second = state.nodes.slice(-2);
    // Still a row 16 apart, moved together past everything in the way.
    expect(second[1].position.x - second[0].position.x).toBe(216);
    const placed = state.nodes;
    for (const [i, a] of placed.entries()) for (const b of placed.slice(i + 1)) expect(overlaps(a, b), `${a.title} covers ${b.title}`).toBe(false);
  });
});
