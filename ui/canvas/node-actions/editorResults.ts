// What the crop, split and upscale editors' results become: new image nodes beside the source,
// stored first and connected from it. A picture that cannot be made or stored changes nothing.
import { imageMetadataFromStored } from '../../canvas-model/nodes';
import { placeClear, rightward } from '../../canvas-model/placement';
import type { CanvasNode, StoredMedia } from '../../canvas-model/types';
import type { CropRect } from '../../composer/editors/geometry/crop';
import type { UpscaleSettings } from '../../composer/editors/geometry/resize';
import type { SplitGrid } from '../../composer/editors/geometry/split';
import { cropImage, resizeImage, splitImage } from '../../composer/editors/tools/imageTools';
import { uploadCanvasImage } from '../mediaHooks';
import type { CanvasPageApi } from '../pageApi';
import { appendLinkedResults } from './linkedResults';
import { derivedNode } from './derive';
import { cropPlacement, splitTilePlacement, upscalePlacement, type Placement } from './editorPlacement';

export type EditorResultHost = Pick<CanvasPageApi, 'setNodes' | 'setConnections' | 'setSelectedNodeIds' | 'setSelectedConnectionId' | 'openPanel' | 'closeDialog'> & {
  /** Shows a success toast. */
  notify(text: string): void;
  /** The catalogue, for the split tiles' titles and message. */
  t(key: string, values?: Record<string, unknown>): string;
  /** Stores an image; the page's image store unless a test gives its own. */
  uploadImage?(source: string): Promise<StoredMedia>;
};

const contentOf = (node: CanvasNode) => (typeof node.metadata.content === 'string' ? node.metadata.content : '');
const store = (host: EditorResultHost, source: string) => (host.uploadImage ? host.uploadImage(source) : uploadCanvasImage(source));

function editedImageNode(source: CanvasNode, title: string, at: Placement, stored: StoredMedia): CanvasNode {
  const made = derivedNode('image', { x: at.x + at.width / 2, y: at.y + at.height / 2 }, { ...imageMetadataFromStored(stored), prompt: source.metadata.prompt ?? '' }, title);
  return { ...made, position: { x: at.x, y: at.y }, width: at.width, height: at.height };
}

function addDerived(host: EditorResultHost, source: CanvasNode, made: CanvasNode[]) {
  // Placed against the nodes as they are when the result arrives; tiles move as one block.
  appendLinkedResults(host, source.id, (nodes) => placeClear(made, nodes, rightward));
  host.setSelectedNodeIds(new Set(made.map((n) => n.id)));
  host.setSelectedConnectionId(null);
}

async function quietly(work: () => Promise<void>) {
  try {
    await work();
  } catch (error) {
    // The canvas stays as it was; the reason goes to the log only.
    console.warn('editor result not made:', error);
  }
}

export function cropToNewNode(host: EditorResultHost, node: CanvasNode, crop: CropRect): Promise<void> {
  const content = contentOf(node);
  if (!content) return Promise.resolve();
  return quietly(async () => {
    const stored = await store(host, await cropImage(content, crop));
    const made = editedImageNode(node, 'Cropped Image', cropPlacement(node, stored.width ?? node.width, stored.height ?? node.height), stored);
    addDerived(host, node, [made]);
    host.openPanel(made.id);
    host.closeDialog();
  });
}

export function splitToNodes(host: EditorResultHost, node: CanvasNode, split: SplitGrid): Promise<void> {
  const content = contentOf(node);
  if (!content) return Promise.resolve();
  host.closeDialog();
  return quietly(async () => {
    const tiles = await splitImage(content, split);
    const rows = Math.max(1, ...tiles.map((tile) => tile.row + 1));
    const columns = Math.max(1, ...tiles.map((tile) => tile.column + 1));
    const name = node.title || host.t('assets.kinds.image');
    const made: CanvasNode[] = [];
    for (const tile of tiles) {
      const stored = await store(host, tile.dataUrl);
      made.push(editedImageNode(node, host.t('canvas.projectPage.splitTitle', { name, row: tile.row + 1, column: tile.column + 1 }), splitTilePlacement(node, rows, columns, tile), stored));
    }
    addDerived(host, node, made);
    host.openPanel(null);
    host.notify(host.t('canvas.projectPage.splitSuccess', { count: made.length }));
  });
}

export function upscaleToNewNode(host: EditorResultHost, node: CanvasNode, upscale: UpscaleSettings): Promise<void> {
  const content = contentOf(node);
  if (!content) return Promise.resolve();
  host.closeDialog();
  return quietly(async () => {
    const stored = await store(host, await resizeImage(content, upscale));
    const made = editedImageNode(node, 'Upscaled Image', upscalePlacement(node, stored.width ?? node.width, stored.height ?? node.height), stored);
    addDerived(host, node, [made]);
    host.openPanel(made.id);
  });
}
