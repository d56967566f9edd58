// Creating, deleting and clearing: new nodes open their panel where their type asks for it;
// removals clear every piece of state that named what went, and collect media nothing uses.
import { getNodeTypeDefinition, isBuiltinNodeType } from '../canvas-model/nodeRegistry';
import { createNode } from '../canvas-model/nodes';
import { diagonal, placeNodeClear } from '../canvas-model/placement';
import type { CanvasNode, ChatSession, NodeMetadata, Point } from '../canvas-model/types';
import { dialogNamesAny } from './canvasDialogs';
import { removeNodes } from './interactionMath';
import { canvasMediaHooks } from './mediaHooks';
import type { EditingState } from './useEditingState';
import type { PageSession } from './usePageSession';
import type { Surface } from './useSurface';

export function autoOpensPanel(type: string) {
  const def = getNodeTypeDefinition(type);
  if (def?.hidePanel) return false;
  if (def?.Panel) return Boolean(def.autoOpenPanel);
  return Boolean(def?.useBuiltinPanel) || (isBuiltinNodeType(type) && type !== 'text' && type !== 'audio' && type !== 'group');
}

export function useNodeCommands(
  editing: EditingState,
  { viewCenterWorld }: Surface,
  { loadedId: projectId, history }: PageSession,
  configNodeExtras: (() => NodeMetadata) | undefined,
  /** Clears the running-node marker when it names a removed node (every node when none given). */
  forgetRunningNode: (removed?: ReadonlySet<string>) => void = () => {},
) {
  const { nodesRef, connectionsRef, referenceTargetRef, chatSessions, setNodes, setConnections, replaceNodes, replaceConnections, setSelectedNodeIds, setSelectedConnectionId } = editing;
  const { setConnectionDrop, setPendingConnection, setContextMenu, setSelectionBox, setHoveredNodeId, setToolbarNodeId, setPanelNodeId } = editing;
  const { setReferenceTargetId, setExpandedBatches, setClearDialogOpen, setDialog } = editing;

  const clearTransientState = () => {
    if (referenceTargetRef.current) return;
    setConnectionDrop(null);
    setPendingConnection(null);
    setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    setContextMenu(null);
    setSelectionBox(null);
    setHoveredNodeId(null);
    setToolbarNodeId(null);
    setPanelNodeId(null);
  };

  const openPanelFor = (node: CanvasNode) => {
    const def = getNodeTypeDefinition(node.type);
    if (def?.hidePanel) {
      setPanelNodeId((p) => (p === node.id ? p : null));
      return;
    }
    if (node.type !== 'group') setPanelNodeId(node.id);
  };

  const configExtras = (type: string): NodeMetadata | undefined => (type === 'config' ? (configNodeExtras?.() ?? {}) : undefined);

  /** A point that is given (the create menu's) is kept; the view centre gives way to the nodes standing there. */
  const addNodeAt = (type: string, point?: Point) => {
    const made = createNode(type, point ?? viewCenterWorld(), configExtras(type));
    const node = point ? made : placeNodeClear(made, nodesRef.current, diagonal);
    setNodes((prev) => [...prev, node]);
    setSelectedNodeIds(new Set([node.id]));
    setSelectedConnectionId(null);
    if (autoOpensPanel(type)) setPanelNodeId(node.id);
    return node;
  };

  const collectGarbageAfterRemoval = (remaining: CanvasNode[], sessions: ChatSession[]) => {
    if (!projectId) return;
    void canvasMediaHooks()
      .cleanupUnusedMedia({ extra: { projectId, nodes: remaining, chatSessions: sessions }, history, lastHistory: history.lastCommitted })
      .catch(() => {});
  };

  const deleteNodes = (ids: Iterable<string>) => {
    const out = removeNodes(nodesRef.current, connectionsRef.current, ids);
    if (out.removed.size === 0) return;
    const gone = out.removed;
    replaceNodes(out.nodes);
    replaceConnections(out.connections);
    setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    const clear = (set: (f: (v: string | null) => string | null) => void) => set((v) => (v && gone.has(v) ? null : v));
    clear(setHoveredNodeId);
    clear(setToolbarNodeId);
    clear(setPanelNodeId);
    clear(setReferenceTargetId);
    setExpandedBatches((s) => ([...s].some((x) => gone.has(x)) ? new Set([...s].filter((x) => !gone.has(x))) : s));
    setContextMenu((m) => (m?.type === 'node' && m.nodeId && gone.has(m.nodeId) ? null : m));
    setDialog((d) => (dialogNamesAny(d, gone) ? null : d));
    forgetRunningNode(gone);
    collectGarbageAfterRemoval(out.nodes, chatSessions);
  };

  const deleteConnection = (id: string) => {
    setConnections((prev) => prev.filter((c) => c.id !== id));
    setSelectedConnectionId((s) => (s === id ? null : s));
    setContextMenu((m) => (m?.type === 'connection' && m.connectionId === id ? null : m));
  };

  const clearCanvas = () => {
    replaceNodes([]);
    replaceConnections([]);
    clearTransientState();
    setDialog(null);
    forgetRunningNode();
    setClearDialogOpen(false);
    collectGarbageAfterRemoval([], []);
  };

  return { clearTransientState, openPanelFor, configExtras, addNodeAt, deleteNodes, deleteConnection, clearCanvas };
}

export type NodeCommands = ReturnType<typeof useNodeCommands>;
