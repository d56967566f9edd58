// Items from My Assets, inserted at the view centre: text, a stored video, or an image that is
// stored first when it has no storage key yet.
import { readImageInfo } from '../../canvas-model/format';
import { fitWithin } from '../../canvas-model/geometry';
import { nodeId } from '../../canvas-model/ids';
import { createNode, imageMetadataFromStored } from '../../canvas-model/nodes';
import { diagonal, placeNodeClear } from '../../canvas-model/placement';
import type { CanvasNode, StoredMedia } from '../../canvas-model/types';
import { uploadCanvasImage } from '../mediaHooks';
import type { InputApi } from './canvasInput';

export type AssetInsertion =
  | { kind: 'text'; content: string; title?: string }
  | { kind: 'video'; url: string; storageKey?: string; title?: string; width?: number; height?: number }
  | { kind: 'image'; dataUrl: string; storageKey?: string; title?: string };

export interface InsertAssetDeps {
  uploadImage(dataUrl: string): Promise<StoredMedia>;
  readImageInfo(url: string): Promise<{ width: number; height: number }>;
  now(): number;
}

const realDeps: InsertAssetDeps = {
  uploadImage: (dataUrl) => uploadCanvasImage(dataUrl),
  readImageInfo,
  now: Date.now,
};

const centredAt = (centre: { x: number; y: number }, size: { width: number; height: number }) => ({ x: centre.x - size.width / 2, y: centre.y - size.height / 2 });

/** The node an insertion becomes, centred on `centre`. */
export async function assetNode(insertion: AssetInsertion, centre: { x: number; y: number }, deps: InsertAssetDeps = realDeps): Promise<CanvasNode> {
  if (insertion.kind === 'text') {
    const node = createNode('text', centre, { content: insertion.content, status: 'success' });
    node.title = insertion.title || insertion.content.slice(0, 32) || 'Assistant Text';
    return node;
  }
  if (insertion.kind === 'video') {
    const size = fitWithin(insertion.width || 420, insertion.height || 236, 420, 420);
    return {
      id: nodeId('video', deps.now()),
      type: 'video',
      title: insertion.title ?? '',
      position: centredAt(centre, size),
      ...size,
      metadata: { content: insertion.url, storageKey: insertion.storageKey, status: 'success', naturalWidth: insertion.width, naturalHeight: insertion.height },
    };
  }
  let stored: StoredMedia = insertion.storageKey
    ? { url: insertion.dataUrl, storageKey: insertion.storageKey, width: 1, height: 1, bytes: 0, mimeType: 'image/png' }
    : await deps.uploadImage(insertion.dataUrl);
  if ((stored.width ?? 1) === 1 && (stored.height ?? 1) === 1) {
    const info = await deps.readImageInfo(stored.url);
    stored = { ...stored, width: info.width, height: info.height };
  }
  const size = fitWithin(stored.width ?? 1, stored.height ?? 1);
  return {
    id: nodeId('image', deps.now()),
    type: 'image',
    title: insertion.title?.slice(0, 32) || 'Generated Image',
    position: centredAt(centre, size),
    ...size,
    metadata: { ...imageMetadataFromStored(stored), prompt: insertion.title },
  };
}

/** Adds the insertion's node at the view centre and selects it; an image also opens its panel. */
export async function insertAssetIntoCanvas(api: InputApi, insertion: AssetInsertion, deps: InsertAssetDeps = realDeps): Promise<CanvasNode> {
  const node = await assetNode(insertion, api.viewCenterWorld(), deps);
  api.setNodes((prev) => [...prev, placeNodeClear(node, prev, diagonal)]);
  api.setSelectedNodeIds(new Set([node.id]));
  api.setSelectedConnectionId(null);
  if (node.type === 'image') api.openPanel(node.id);
  return node;
}
