// Where the node toolbar stands over its node, in px of the canvas area.
import type { CanvasNode, ViewTransform } from '../../canvas-model/types';
import { nodeTitleSpace } from '../../canvas/titleEditing';

export const toolbarHeight = 48;
/** Room between the bar's bottom edge and the node's title. */
export const anchorGap = 6;
/** Room kept between a wide bar and the canvas area's side. */
export const edgeRoom = 8;

/** Screen px that the title and the bar take above a node shown at 100 %. */
export const toolbarRoomAbove = nodeTitleSpace + anchorGap + toolbarHeight;

/** Where the bar stands: centred on this point of the canvas area, its bottom edge on it, above the node's title. */
export function toolbarAnchor(node: CanvasNode, v: ViewTransform) {
  return { left: v.x + (node.position.x + node.width / 2) * v.k, top: v.y + (node.position.y - nodeTitleSpace) * v.k - anchorGap };
}

/**
 * The sideways shift from the centred place: a wide bar near a side moves in to stay inside the
 * canvas area, but never so far that its centre leaves its node's span, or it would stand over
 * the canvas (or another node) once its own node has gone half out of the area.
 */
export function toolbarShift(node: CanvasNode, v: ViewTransform, barWidth: number, areaWidth: number): number {
  const centre = toolbarAnchor(node, v).left;
  const left = Math.max(edgeRoom, Math.min(centre - barWidth / 2, areaWidth - barWidth - edgeRoom));
  const nodeLeft = v.x + node.position.x * v.k;
  const nodeRight = nodeLeft + node.width * v.k;
  const shifted = Math.min(Math.max(left + barWidth / 2, nodeLeft), nodeRight);
  return Math.round(shifted - centre);
}
