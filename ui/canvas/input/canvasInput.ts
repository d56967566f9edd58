// The page's operations that turn the node clipboard, the system clipboard and files into
// nodes. They work over the page api, read at call time, so one instance serves the page's life.
import { t } from '../../app/i18n';
import { createNode } from '../../canvas-model/nodes';
import { diagonal, placeClear, placeNodeClear } from '../../canvas-model/placement';
import type { CanvasNode, Point, StoredMedia } from '../../canvas-model/types';
import { canvasMediaHooks, uploadCanvasImage } from '../mediaHooks';
import type { CanvasPageApi } from '../pageApi';
import { mediaFilesOf, mediaKindOf, type MediaFileKind } from './fileTypes';
import { mediaFileNode, placementPoint, replaceNodeMedia } from './filePlacement';
import { copySelection, pasteFromClipboard, type NodeClipboard } from './nodeClipboard';

export type InputApi = Pick<
  CanvasPageApi,
  'nodes' | 'connections' | 'selectedNodeIds' | 'setNodes' | 'setConnections' | 'setSelectedNodeIds' | 'setSelectedConnectionId' | 'clearTransient' | 'openPanel' | 'viewCenterWorld'
>;

export interface InputNotices {
  success(text: string): void;
  error(text: string): void;
  warning(text: string): void;
}

/** Where the chosen files go: the node whose media they replace and the point they start from. */
export interface UploadTarget {
  nodeId?: string;
  position?: Point;
}

export const clipboardImageName = 'clipboard-image.png';
const titleLength = 32;

const errorText = (error: unknown) => (error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : '');

export function localReadFailure(fileName: string, error: unknown): string {
  const base = t('apiErrors.localAssetReadFailed');
  return `${base}：${fileName}；${errorText(error) || base}`;
}

/** A failed read of a file dropped on the window; the host's message names the path. */
export function shellReadFailure(error: unknown): string {
  const base = t('apiErrors.localAssetReadFailed');
  return `${base}：${errorText(error) || base}`;
}

export function storeFile(file: File, kind: MediaFileKind): Promise<StoredMedia> {
  return kind === 'image' ? uploadCanvasImage(file) : canvasMediaHooks().uploadMedia(file, kind);
}

export function createCanvasInput(api: () => InputApi, notices: () => InputNotices) {
  let clipboard: NodeClipboard | null = null;

  const selectOnly = (id: string) => {
    api().setSelectedNodeIds(new Set([id]));
    api().setSelectedConnectionId(null);
  };

  const copySelectionToClipboard = () => {
    const { nodes, connections, selectedNodeIds } = api();
    const copied = copySelection(nodes, connections, selectedNodeIds);
    if (copied) clipboard = copied;
  };

  const pasteClipboardNodes = (): boolean => {
    const pasted = pasteFromClipboard(clipboard, api().viewCenterWorld());
    if (!pasted) return false;
    const a = api();
    a.setNodes((prev) => [...prev, ...placeClear(pasted.nodes, prev, diagonal)]);
    a.setConnections((prev) => [...prev, ...pasted.connections]);
    a.setSelectedNodeIds(new Set(pasted.nodes.map((n) => n.id)));
    a.setSelectedConnectionId(null);
    a.clearTransient('contextMenu');
    const first = pasted.nodes[0];
    if (first.type !== 'group') a.openPanel(first.id);
    return true;
  };

  const addTextNodeFromText = (text: string): boolean => {
    const trimmed = text.trim();
    if (!trimmed) return false;
    const a = api();
    const node = createNode('text', a.viewCenterWorld(), { content: trimmed, status: 'success' });
    node.title = trimmed.slice(0, titleLength) || t('canvas.projectPage.clipboardText');
    a.setNodes((prev) => [...prev, placeNodeClear(node, prev, diagonal)]);
    selectOnly(node.id);
    a.clearTransient('contextMenu');
    a.openPanel(node.id);
    return true;
  };

  /** Stores the file and places its node centred on the point; true once the node is there. */
  const addFileNode = async (kind: MediaFileKind, file: File, point: Point): Promise<boolean> => {
    let node: CanvasNode;
    try {
      node = mediaFileNode(kind, await storeFile(file, kind), file.name, point);
    } catch (error) {
      notices().error(localReadFailure(file.name, error));
      return false;
    }
    api().setNodes((prev) => [...prev, placeNodeClear(node, prev, diagonal)]);
    selectOnly(node.id);
    if (kind !== 'audio') api().openPanel(node.id);
    return true;
  };
  const addImageFileNode = (file: File, point: Point) => addFileNode('image', file, point);
  const addVideoFileNode = (file: File, point: Point) => addFileNode('video', file, point);
  const addAudioFileNode = (file: File, point: Point) => addFileNode('audio', file, point);

  /** Places media files from a point, 40 units further on both axes per file; `first` is the first file's index. */
  const placeFiles = async (files: readonly File[], point: Point, first = 0) => {
    for (const [i, file] of files.entries()) {
      const kind = mediaKindOf(file);
      if (kind) await addFileNode(kind, file, placementPoint(point, first + i));
    }
  };

  /** A failure leaves the node as it was, without a message. */
  const replaceTargetMedia = async (nodeId: string, file: File): Promise<void> => {
    const kind = mediaKindOf(file);
    if (!kind) return;
    let stored: StoredMedia;
    try {
      stored = await storeFile(file, kind);
    } catch {
      return;
    }
    api().setNodes((prev) => prev.map((n) => (n.id === nodeId ? replaceNodeMedia(n, kind, stored, file.name) : n)));
    selectOnly(nodeId);
  };

  const placeUploadedFiles = async (chosen: Iterable<File> | ArrayLike<File> | null | undefined, target: UploadTarget = {}) => {
    const files = mediaFilesOf(chosen);
    if (files.length === 0) return;
    const point = target.position ?? api().viewCenterWorld();
    const targetNode = target.nodeId ? api().nodes.find((n) => n.id === target.nodeId) : undefined;
    if (targetNode) {
      await replaceTargetMedia(targetNode.id, files[0]);
      await placeFiles(files.slice(1), point, 1);
    } else {
      await placeFiles(files, point);
    }
  };

  const addClipboardImage = async (blob: Blob, type: string) => {
    const file = new File([blob], clipboardImageName, { type });
    // Only once the node is there: a failed store shows its own error instead.
    if (await addImageFileNode(file, api().viewCenterWorld())) notices().success(t('canvas.projectPage.clipboardImageAdded'));
  };
  const addClipboardText = (text: string) => {
    if (addTextNodeFromText(text)) notices().success(t('canvas.projectPage.clipboardTextAdded'));
  };

  const pasteSystemClipboard = async () => {
    const board = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (!board) return;
    let text = '';
    try {
      if (typeof board.read === 'function') {
        const items = await board.read();
        for (const item of items) {
          const type = item.types.find((x) => x.startsWith('image/'));
          if (!type) continue;
          await addClipboardImage(await item.getType(type), type);
          return;
        }
        const textItem = items.find((item) => item.types.includes('text/plain'));
        if (textItem) text = await (await textItem.getType('text/plain')).text();
        // Text offered under an X target the read does not name (UTF8_STRING) comes as an item without types.
        else if (typeof board.readText === 'function') text = await board.readText();
      } else {
        text = await board.readText();
      }
    } catch {
      // A refused or unavailable read adds nothing.
      return;
    }
    addClipboardText(text);
  };

  /**
   * A paste event's own data, which carries text under whichever X target offered it: an image
   * file first, else its text; with neither, the clipboard is read as on Ctrl+V.
   */
  const pasteClipboardData = async (data: Pick<DataTransfer, 'files' | 'getData'> | null) => {
    const image = Array.from(data?.files ?? []).find((f) => f.type.startsWith('image/'));
    if (image) return addClipboardImage(image, image.type);
    const text = data?.getData('text/plain') ?? '';
    if (text.trim()) return addClipboardText(text);
    await pasteSystemClipboard();
  };

  return {
    copySelectionToClipboard,
    pasteClipboardNodes,
    pasteSystemClipboard,
    pasteClipboardData,
    addTextNodeFromText,
    addImageFileNode,
    addVideoFileNode,
    addAudioFileNode,
    placeFiles,
    placeUploadedFiles,
  };
}

export type CanvasInput = ReturnType<typeof createCanvasInput>;
