import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../../canvas-model/types';
import { cropPlacement, splitTilePlacement, upscalePlacement } from './editorPlacement';

const source = (width: number, height: number): CanvasNode => ({ id: 'a', type: 'image', title: 'a', position: { x: 100, y: 50 }, width, height, metadata: {} });

describe('derived node placement', () => {
  it('splits a 400 x 300 node into 3 x 2 tiles of 133.3 x 150 with 16-unit gaps, 96 to the right', () => {
    const node = source(400, 300);
    const tiles = [0, 1].flatMap((row) => [0, 1, 2].map((column) => splitTilePlacement(node, 2, 3, { row, column })));
    expect(tiles[0]).toEqual({ x: 596, y: 50, width: 400 / 3, height: 150 });
    expect(tiles[2].x).toBeCloseTo(596 + 2 * (400 / 3 + 16));
    expect(tiles[5].y).toBe(50 + 150 + 16);
    expect(tiles[4].x - tiles[3].x - tiles[3].width).toBeCloseTo(16);
  });

  it.each([
    ['a large crop keeps the source width', 400, 1920, 1080, { width: 400, height: 225 }],
    ['a small crop is at least 220 wide', 400, 100, 50, { width: 220, height: 110 }],
    ['a source narrower than 220 caps it', 150, 1000, 1000, { width: 150, height: 150 }],
  ])('%s', (_name, nodeWidth, w, h, size) => {
    expect(cropPlacement(source(nodeWidth, 300), w, h)).toEqual({ x: 100 + nodeWidth + 96, y: 50, ...size });
  });

  it('an upscale fits within 640 x 640', () => {
    expect(upscalePlacement(source(340, 240), 4096, 2048)).toEqual({ x: 536, y: 50, width: 640, height: 320 });
    expect(upscalePlacement(source(340, 240), 300, 200)).toEqual({ x: 536, y: 50, width: 300, height: 200 });
  });
});
