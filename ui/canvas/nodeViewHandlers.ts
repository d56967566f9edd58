// The handlers and render functions handed to memoised node and connection views. They keep
// their identity across renders and call the page's latest operations, so a view re-renders
// only when its own props change.
import { useMemo, useRef, type MutableRefObject } from 'react';

import type { NodeReference } from '../canvas-model/nodeReferences';
import type { CanvasNode, Point } from '../canvas-model/types';
import { imagePreviewDialog } from './canvasDialogs';
import { nodeActions } from './node-actions/nodeActions';
import type { CanvasSlots } from './CanvasPage';
import type { ConnectionHandlers } from './ConnectionLayer';
import type { GenerationRuns } from './generation/generationRuns';
import type { NodeViewHandlers } from './NodeContent';
import type { CanvasPageApi } from './pageApi';
import { shownTextPatch } from './textAlternatives';
import type { useConnecting } from './useConnecting';
import type { EditingState } from './useEditingState';
import type { useNodeDrag } from './useNodeDrag';
import type { useNodeResize } from './useNodeResize';
import type { ReferenceSelection } from './useReferenceSelection';

export interface NodeViewParts {
  editing: EditingState;
  drag: ReturnType<typeof useNodeDrag>;
  resize: ReturnType<typeof useNodeResize>;
  connecting: ReturnType<typeof useConnecting>;
  reference: ReferenceSelection;
  generation: GenerationRuns;
  apiRef: MutableRefObject<CanvasPageApi>;
}

export function useNodeViewHandlers({ editing, drag, resize, connecting, reference, generation, apiRef }: NodeViewParts) {
  const { nodesRef, viewportRef, setHoveredNodeId, setNodes, setExpandedBatches, setContextMenu, setSelectedConnectionId, setSelectedNodeIds, setDialog } = editing;
  const ops = {
    selectNodeOnPress: drag.selectNodeOnPress,
    beginNodeDrag: drag.beginNodeDrag,
    hoverNode(id: string) {
      if (!drag.isDragging()) setHoveredNodeId(id);
    },
    unhoverNode(id: string) {
      setHoveredNodeId((h) => (h === id ? null : h));
    },
    startConnectionDrag: connecting.startConnectionDrag,
    resizeNode: (id: string, width: number, height: number, position: Point) => resize.resizeNode(id, width, height, position),
    // Each key reaches the store at once, as panel text does: through the page's state it would
    // wait for a render of the whole page, which a busy machine stretches past the write cap.
    setNodeContent(id: string, text: string) {
      const node = nodesRef.current.find((n) => n.id === id);
      if (node) apiRef.current.draftNodeMetadata(id, shownTextPatch(node.metadata, text));
    },
    renameNode(id: string, title: string) {
      setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, title } : n)));
    },
    toggleBatch(id: string) {
      setExpandedBatches((s) => {
        const next = new Set(s);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      });
    },
    openNodeContextMenu(e: React.MouseEvent, id: string) {
      setContextMenu({ type: 'node', nodeId: id, x: e.clientX, y: e.clientY });
    },
    openConnectionContextMenu(e: React.MouseEvent, id: string) {
      setSelectedConnectionId(id);
      setSelectedNodeIds(new Set());
      setContextMenu({ type: 'connection', connectionId: id, x: e.clientX, y: e.clientY });
    },
    selectConnection(id: string) {
      setSelectedConnectionId(id);
      setSelectedNodeIds(new Set());
      setContextMenu(null);
    },
    addReferenceFromCanvas: reference.addReferenceFromCanvas,
    openImagePreview(node: CanvasNode, imageId?: string) {
      setDialog(imagePreviewDialog(node.id, imageId));
    },
    setBatchPrimary: (id: string, itemId: string) => nodeActions(apiRef.current).setBatchPrimary(id, itemId),
    duplicateBatchImage: (node: CanvasNode, itemId: string) => nodeActions(apiRef.current).duplicateBatchImage(node, itemId),
    downloadBatchImage: (node: CanvasNode, itemId: string) => void nodeActions(apiRef.current).downloadBatchImage(node, itemId),
    deleteBatchImage: (id: string, itemId: string) => nodeActions(apiRef.current).deleteBatchImage(id, itemId),
  };
  const opsRef = useRef(ops);
  opsRef.current = ops;

  const nodeHandlers = useMemo<NodeViewHandlers>(() => {
    const call =
      <K extends keyof typeof ops>(k: K) =>
      (...args: Parameters<(typeof ops)[K]>) =>
        (opsRef.current[k] as (...a: unknown[]) => void)(...args);
    // A view keeps its node while only the prompt text changes; what acts on the node takes the
    // current one, typed text included.
    const current = (node: CanvasNode) => nodesRef.current.find((n) => n.id === node.id) ?? node;
    return {
      onSelectCapture: call('selectNodeOnPress'),
      onMouseDown: call('beginNodeDrag'),
      onHoverStart: call('hoverNode'),
      onHoverEnd: call('unhoverNode'),
      onConnectStart: call('startConnectionDrag'),
      onResizeStart: () => resize.startResize(),
      onResize: call('resizeNode'),
      onResizeEnd: () => resize.endResize(),
      onContentChange: call('setNodeContent'),
      onTitleChange: call('renameNode'),
      onToggleBatch: call('toggleBatch'),
      onSetBatchPrimary: call('setBatchPrimary'),
      onDuplicateBatchImage: (node, itemId) => opsRef.current.duplicateBatchImage(current(node), itemId),
      onDownloadBatchImage: (node, itemId) => opsRef.current.downloadBatchImage(current(node), itemId),
      onRetryBatchImage: (node, itemId) => void generation.retryBatchImage(current(node), itemId),
      onDeleteBatchImage: call('deleteBatchImage'),
      onRetry: (node) => void generation.retryNodeFromView(current(node)),
      onViewImage: (node, itemId) => opsRef.current.openImagePreview(current(node), itemId),
      onSelectReference: call('addReferenceFromCanvas'),
      onContextMenu: call('openNodeContextMenu'),
      getScale: () => viewportRef.current.k,
    };
  }, [generation]);
  const connectionHandlers = useMemo<ConnectionHandlers>(
    () => ({
      onSelect: (id) => opsRef.current.selectConnection(id),
      onContextMenu: (e, id) => opsRef.current.openConnectionContextMenu(e, id),
    }),
    [],
  );
  return { nodeHandlers, connectionHandlers };
}

/** Panels and content slots get stable render functions so node views stay memoised. */
export function useSlotRenderers(slots: CanvasSlots, apiRef: MutableRefObject<CanvasPageApi>) {
  const slotsRef = useRef(slots);
  slotsRef.current = slots;
  const renderPanel = useMemo(
    () => (slots.nodePanel ? (node: CanvasNode, references: readonly NodeReference[]) => slotsRef.current.nodePanel?.(apiRef.current, node, references) : undefined),
    [slots.nodePanel],
  );
  const renderNodeContent = useMemo(
    () => (slots.configNodeContent ? (node: CanvasNode) => slotsRef.current.configNodeContent?.(apiRef.current, node) : undefined),
    [slots.configNodeContent],
  );
  return { renderPanel, renderNodeContent };
}
