// Where derived and edited nodes go, and how a node reshapes when its picture changes. Pure, so
// the page's actions only choose which node to feed them.
import { fitWithin, nodeCentre } from '../../canvas-model/geometry';
import { nodeId, randomId } from '../../canvas-model/ids';
import { downward, placeNodeClear } from '../../canvas-model/placement';
import type { CanvasNode, NodeMetadata, Point } from '../../canvas-model/types';
import type { BatchImage, BatchText } from '../generation/runTypes';

/** Gap between a node and the nodes derived from it. */
export const deriveGap = 96;
const copyOffset = 36;

/** x of a node derived from `source`: to its right, past the gap. */
export const rightOf = (source: CanvasNode) => source.position.x + source.width + deriveGap;

/** The centre of a node `width` wide placed right of `source`, level with its centre. */
export function centreRightOf(source: CanvasNode, width: number): Point {
  return { x: rightOf(source) + width / 2, y: nodeCentre(source).y };
}

/** The node with its box replaced, keeping its centre. */
function recentred(node: CanvasNode, width: number, height: number): CanvasNode {
  const c = nodeCentre(node);
  return { ...node, width, height, position: { x: c.x - width / 2, y: c.y - height / 2 } };
}

/** Flips free resizing; locking an image again restores the picture's aspect about the vertical centre. */
export function withFreeResizeToggled(node: CanvasNode): CanvasNode {
  const freeResize = !node.metadata.freeResize;
  const next = { ...node, metadata: { ...node.metadata, freeResize } };
  if (freeResize || node.type !== 'image') return next;
  const m = node.metadata;
  const ratio = (m.naturalWidth || node.width) / (m.naturalHeight || node.height || 1);
  const height = node.width / ratio;
  return { ...next, height, position: { x: node.position.x, y: node.position.y - (height - node.height) / 2 } };
}

export const fontSizeBounds = { min: 10, max: 32, step: 2, initial: 14 } as const;

export function steppedFontSize(current: unknown, direction: 'smaller' | 'larger'): number {
  const size = typeof current === 'number' && Number.isFinite(current) ? current : fontSizeBounds.initial;
  return direction === 'smaller' ? Math.max(fontSizeBounds.min, size - fontSizeBounds.step) : Math.min(fontSizeBounds.max, size + fontSizeBounds.step);
}

const imagesOf = (m: NodeMetadata): BatchImage[] => (Array.isArray(m.images) ? (m.images as BatchImage[]) : []);
const textsOf = (m: NodeMetadata): BatchText[] => (Array.isArray(m.texts) ? (m.texts as BatchText[]) : []);

/** The batch item the node shows: the one named primary, else the first. */
export function primaryImageOf(m: NodeMetadata): BatchImage | undefined {
  const items = imagesOf(m);
  return items.find((i) => i.id === m.primaryImageId) ?? items[0];
}

/**
 * The size an item's picture takes inside a square of the node's larger side. An item whose
 * natural size is unknown keeps the node's box rather than collapsing it to a point.
 */
function itemBox(node: CanvasNode, item: BatchImage): { width: number; height: number } {
  if (!(item.naturalWidth > 0) || !(item.naturalHeight > 0)) return { width: node.width, height: node.height };
  const m = Math.max(node.width, node.height);
  return fitWithin(item.naturalWidth, item.naturalHeight, m, m);
}

/** The fields of a node's metadata that describe the picture an item holds. */
function itemMedia(item: BatchImage): NodeMetadata {
  const { content, storageKey, naturalWidth, naturalHeight, bytes, mimeType } = item;
  return { content, storageKey, naturalWidth, naturalHeight, bytes, mimeType };
}

function showingImage(node: CanvasNode, item: BatchImage, metadata: NodeMetadata): CanvasNode {
  const box = node.metadata.freeResize ? { width: node.width, height: node.height } : itemBox(node, item);
  const shown = recentred(node, box.width, box.height);
  return { ...shown, metadata: { ...metadata, ...itemMedia(item), primaryImageId: item.id } };
}

/** The node after the batch item became its primary; unchanged when the item has no content. */
export function withBatchPrimary(node: CanvasNode, itemId: string): CanvasNode {
  if (node.type === 'text') {
    const item = textsOf(node.metadata).find((i) => i.id === itemId);
    if (!item?.content) return node;
    return { ...node, metadata: { ...node.metadata, content: item.content, primaryTextId: item.id } };
  }
  const item = imagesOf(node.metadata).find((i) => i.id === itemId);
  if (!item?.content) return node;
  return showingImage(node, item, node.metadata);
}

/** The node without the batch item, and whether its batch view should collapse. */
export function withoutBatchImage(node: CanvasNode, itemId: string): { node: CanvasNode; collapse: boolean } {
  const items = imagesOf(node.metadata);
  const removed = items.find((i) => i.id === itemId);
  if (!removed) return { node, collapse: false };
  const collapse = items.length <= 2;
  const wasPrimary = primaryImageOf(node.metadata) === removed;
  const images = items.filter((i) => i !== removed);
  const metadata: NodeMetadata = { ...node.metadata, images, count: images.length };
  if (!wasPrimary) return { node: { ...node, metadata }, collapse };
  const next = images[0];
  if (!next) {
    const { primaryImageId: _gone, ...rest } = metadata;
    return { node: { ...node, metadata: rest }, collapse };
  }
  // An item still without a picture only takes the primary id; the node keeps showing its last one.
  if (!next.content) return { node: { ...node, metadata: { ...metadata, primaryImageId: next.id } }, collapse };
  return { node: showingImage(node, next, metadata), collapse };
}

/** A new image node holding one batch item, beyond the batch's cards; undefined for an item without content. */
export function batchImageCopy(node: CanvasNode, itemId: string): CanvasNode | undefined {
  const item = imagesOf(node.metadata).find((i) => i.id === itemId);
  if (!item?.content) return undefined;
  const box = itemBox(node, item);
  const m = node.metadata;
  return {
    id: randomId(),
    type: 'image',
    title: node.title,
    position: { x: node.position.x + 2 * node.width + deriveGap, y: nodeCentre(node).y - box.height / 2 },
    width: box.width,
    height: box.height,
    metadata: {
      ...itemMedia(item),
      status: 'success',
      prompt: m.prompt,
      generationType: m.generationType,
      model: m.model,
      size: m.size,
      quality: m.quality,
      background: m.background,
      references: m.references,
    },
  };
}

/** A copy of the node, offset down and right, with its metadata and a fresh node id. */
export function duplicatedNode(node: CanvasNode, ms: number = Date.now()): CanvasNode {
  return {
    ...node,
    id: nodeId(node.type, ms),
    title: `${node.title} Copy`,
    position: { x: node.position.x + copyOffset, y: node.position.y + copyOffset },
    metadata: { ...node.metadata },
  };
}

/** Top-left of a captured frame: right of the video, level with it, below any node in the way. */
export function framePosition(video: CanvasNode, size: { width: number; height: number }, nodes: readonly CanvasNode[]): Point {
  const given = { id: '', type: 'image', position: { x: rightOf(video), y: nodeCentre(video).y - size.height / 2 }, ...size };
  return placeNodeClear(given, nodes.filter((n) => n.id !== video.id), downward).position;
}
