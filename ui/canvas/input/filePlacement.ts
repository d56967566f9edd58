// Nodes made from stored files, and a node whose media a chosen file replaces. Plain functions:
// the hook stores the file first and hands in what was stored.
import { fitWithin } from '../../canvas-model/geometry';
import { nodeId } from '../../canvas-model/ids';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import { audioMetadataFromStored, imageMetadataFromStored, videoMetadataFromStored } from '../../canvas-model/nodes';
import type { CanvasNode, NodeMetadata, Point, StoredMedia } from '../../canvas-model/types';
import { placementStep, type MediaFileKind } from './fileTypes';

type Size = { width: number; height: number };

export function imageNodeSize(stored: StoredMedia): Size {
  return fitWithin(stored.width ?? nodeKindSizes.image.width, stored.height ?? nodeKindSizes.image.height);
}

export function videoNodeSize(stored: StoredMedia): Size {
  return fitWithin(stored.width || 1280, stored.height || 720, 420, 420);
}

const sizeOf = (kind: MediaFileKind, stored: StoredMedia): Size =>
  kind === 'image' ? imageNodeSize(stored) : kind === 'video' ? videoNodeSize(stored) : { ...nodeKindSizes.audio };

const metadataOf = (kind: MediaFileKind, stored: StoredMedia): NodeMetadata =>
  kind === 'image' ? imageMetadataFromStored(stored) : kind === 'video' ? videoMetadataFromStored(stored) : audioMetadataFromStored(stored);

/** A new node of the kind, titled with the file name and centred on the point. */
export function mediaFileNode(kind: MediaFileKind, stored: StoredMedia, name: string, centre: Point, now: number = Date.now()): CanvasNode {
  const size = sizeOf(kind, stored);
  return {
    id: nodeId(kind, now),
    type: kind,
    title: name,
    position: { x: centre.x - size.width / 2, y: centre.y - size.height / 2 },
    width: size.width,
    height: size.height,
    metadata: metadataOf(kind, stored),
  };
}

// What a generated image keeps about its run; an uploaded file replaces all of it.
const generationFields = ['images', 'generationType', 'model', 'size', 'quality', 'count', 'references', 'primaryImageId'];

/** The node with the stored file as its media: the same id and connections, of the file's kind. */
export function replaceNodeMedia(node: CanvasNode, kind: MediaFileKind, stored: StoredMedia, name: string): CanvasNode {
  const size = sizeOf(kind, stored);
  const metadata: NodeMetadata = { ...node.metadata, ...metadataOf(kind, stored) };
  delete metadata.errorDetails;
  if (kind === 'image') {
    for (const field of generationFields) delete metadata[field];
    metadata.freeResize = false;
    // An image keeps its top-left corner; video and audio keep the centre.
    return { ...node, type: kind, title: name, width: size.width, height: size.height, metadata };
  }
  const cx = node.position.x + node.width / 2;
  const cy = node.position.y + node.height / 2;
  return { ...node, type: kind, title: name, position: { x: cx - size.width / 2, y: cy - size.height / 2 }, width: size.width, height: size.height, metadata };
}

/** The point of the i-th file placed from `point`, 40 units further on both axes per file. */
export function placementPoint(point: Point, i: number): Point {
  return { x: point.x + i * placementStep, y: point.y + i * placementStep };
}
