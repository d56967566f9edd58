// Where the nodes an editor derives go: to the right of their source, past the usual gap.
import { fitWithin } from '../../canvas-model/geometry';
import type { CanvasNode } from '../../canvas-model/types';
import { rightOf } from './placement';

export const splitTileGap = 16;

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A crop keeps the source's width at most, and at least 220 units unless the crop is smaller. */
export function cropPlacement(node: CanvasNode, croppedWidth: number, croppedHeight: number): Placement {
  const w = Math.max(1, croppedWidth);
  const width = Math.min(node.width, Math.max(220, w));
  return { x: rightOf(node), y: node.position.y, width, height: (width * Math.max(1, croppedHeight)) / w };
}

/** Tiles share the source's size by the grid, laid out in its rows and columns with 16-unit gaps. */
export function splitTilePlacement(node: CanvasNode, rows: number, columns: number, tile: { row: number; column: number }): Placement {
  const width = node.width / Math.max(1, columns);
  const height = node.height / Math.max(1, rows);
  return { x: rightOf(node) + tile.column * (width + splitTileGap), y: node.position.y + tile.row * (height + splitTileGap), width, height };
}

export function upscalePlacement(node: CanvasNode, width: number, height: number): Placement {
  return { x: rightOf(node), y: node.position.y, ...fitWithin(width, height) };
}
