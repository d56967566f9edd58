// The node actions of the canvas page, over the page api: node edits, batches, duplicates,
// downloads, My Assets and the derived nodes. Built per call from the api current at that moment;
// every write is a functional update, so edits made while an action waits survive.
import { t } from '../../app/i18n';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { AiConfig } from '../../ai/types';
import { readVideoFrame } from '../../ai/videoFrame';
import { useAssetStore, type NewAsset } from '../../canvas-model/assetStore';
import { randomId } from '../../canvas-model/ids';
import { diagonal, placeClear, placeNodeClear, rightward } from '../../canvas-model/placement';
import type { CanvasConnection, CanvasNode, StoredMedia } from '../../canvas-model/types';
import type { DownloadRequest, SavedFile } from '../../library/archives/downloads';
import { downloadMedia } from '../../library/archives/downloads';
import { uploadCanvasImage } from '../mediaHooks';
import type { CanvasPageApi } from '../pageApi';
import type { Derived } from './derive';
import { imageFromTextNodes, reversePromptNodes } from './derive';
import { downloadBatchImage, downloadNode } from './downloads';
import { batchImageCopy, duplicatedNode, steppedFontSize, withBatchPrimary, withFreeResizeToggled, withoutBatchImage } from './placement';
import { saveNodeToAssets } from './saveToAssets';
import { appendLinkedResults } from './linkedResults';
import { frameNode, readStoredFrame, type FrameDeps, type VideoFrame } from './videoFrames';

export type NodeActionApi = Pick<
  CanvasPageApi,
  'nodes' | 'setNodes' | 'setConnections' | 'setSelectedNodeIds' | 'setSelectedConnectionId' | 'openPanel' | 'clearTransient' | 'collapseBatch' | 'message'
>;

export interface NodeActionDeps extends FrameDeps {
  download(request: DownloadRequest): Promise<SavedFile | void>;
  addAsset(asset: NewAsset): string;
  aiConfig(): AiConfig;
}

export const pageActionDeps: NodeActionDeps = {
  download: (request) => downloadMedia(request),
  addAsset: (asset) => useAssetStore.getState().addAsset(asset),
  aiConfig: () => useAiConfigStore.getState().currentAiConfig(),
  readVideoFrame,
  uploadImage: (blob: Blob): Promise<StoredMedia> => uploadCanvasImage(blob),
  findPlayer: (id) => document.querySelector<HTMLVideoElement>(`video[data-canvas-video="${CSS.escape(id)}"]`),
};

export function nodeActions(api: NodeActionApi, deps: NodeActionDeps = pageActionDeps) {
  const editNode = (id: string, edit: (node: CanvasNode) => CanvasNode) => api.setNodes((prev) => prev.map((n) => (n.id === id ? edit(n) : n)));
  const focus = (id: string, openPanel = true) => {
    api.setSelectedNodeIds(new Set([id]));
    api.setSelectedConnectionId(null);
    if (openPanel) api.openPanel(id);
  };
  const addDerived = (made: Derived, connections: CanvasConnection[] = made.connections) => {
    api.setNodes((prev) => [...prev, ...placeClear(made.nodes, prev, rightward)]);
    api.setConnections((prev) => [...prev, ...connections]);
    focus(made.focusId);
  };
  const notices = {
    success: (text: string) => void api.message.success(text),
    error: (text: string) => void api.message.error(text),
  };

  return {
    toggleFreeResize: (id: string) => editNode(id, withFreeResizeToggled),
    setNodeFontSize: (id: string, direction: 'smaller' | 'larger') =>
      editNode(id, (n) => ({ ...n, metadata: { ...n.metadata, fontSize: steppedFontSize(n.metadata.fontSize, direction) } })),

    setBatchPrimary: (id: string, itemId: string) => editNode(id, (n) => withBatchPrimary(n, itemId)),
    deleteBatchImage(id: string, itemId: string) {
      const current = api.nodes.find((n) => n.id === id);
      editNode(id, (n) => withoutBatchImage(n, itemId).node);
      if (current && withoutBatchImage(current, itemId).collapse) api.collapseBatch(id);
    },
    duplicateBatchImage(node: CanvasNode, itemId: string) {
      const copy = batchImageCopy(node, itemId);
      if (!copy) return;
      api.setNodes((prev) => [...prev, placeNodeClear(copy, prev, rightward)]);
      focus(copy.id);
    },
    downloadBatchImage: (node: CanvasNode, itemId: string) => downloadBatchImage(node, itemId, notices, deps.download),

    duplicateNode(id: string) {
      const source = api.nodes.find((n) => n.id === id);
      if (!source) return;
      const copy = duplicatedNode(source);
      api.setNodes((prev) => [...prev, placeNodeClear(copy, prev, diagonal)]);
      focus(copy.id, copy.type !== 'group');
    },
    downloadNode: (node: CanvasNode) => downloadNode(node, notices, deps.download),
    saveNodeToAssets: (node: CanvasNode) => saveNodeToAssets(node, deps.addAsset, notices),

    reversePrompt(node: CanvasNode) {
      const made = reversePromptNodes(node, deps.aiConfig());
      if (!made) {
        void api.message.warning(t('canvas.projectPage.emptyReverse'));
        return;
      }
      addDerived(made);
      api.clearTransient('contextMenu');
    },
    generateImageFromText(node: CanvasNode) {
      const made = imageFromTextNodes(node, deps.aiConfig());
      if (!made) {
        void api.message.warning(t('canvas.projectPage.emptyTextImage'));
        return;
      }
      const { metadata } = made.source;
      editNode(node.id, (n) => ({ ...n, metadata: { ...n.metadata, content: metadata.content, texts: metadata.texts, primaryTextId: metadata.primaryTextId, prompt: metadata.prompt, status: 'success' } }));
      addDerived(made);
    },

    async captureVideoFrame(id: string, which: VideoFrame) {
      api.clearTransient('contextMenu');
      const video = api.nodes.find((n) => n.id === id);
      try {
        const stored = await readStoredFrame(video, which, deps);
        const frameId = randomId();
        // Placed against the nodes as they are when the frame arrives.
        appendLinkedResults(api, id, (prev) => [frameNode(prev.find((n) => n.id === id) ?? video!, which, stored, prev, frameId)]);
        focus(frameId);
        void api.message.success(t('canvas.videoFrames.captured'));
      } catch {
        void api.message.error(t('canvas.videoFrames.failed'));
      }
    },
  };
}

export type NodeActions = ReturnType<typeof nodeActions>;

/** The context menu's node rows that the node actions serve: the frame captures and Duplicate. */
export function contextMenuNodeActions(api: CanvasPageApi, nodeId: string | undefined) {
  if (!nodeId) return {};
  return {
    onCaptureVideoFrame: (frame: VideoFrame) => void nodeActions(api).captureVideoFrame(nodeId, frame),
    onDuplicate: () => nodeActions(api).duplicateNode(nodeId),
  };
}
