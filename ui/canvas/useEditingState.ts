// The canvas page's editing state and the current-value mirrors that handlers read between
// renders. The node and connection setters keep their mirrors current at once, so a handler
// running right after a write sees it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

import type { BackgroundMode, CanvasConnection, CanvasNode, ChatSession, Point, ViewTransform } from '../canvas-model/types';
import type { CanvasDialog } from './canvasDialogs';
import type { CanvasContextMenuState } from '../canvas-panels/menus/CanvasMenus';
import type { CanvasTool } from './CanvasViewport';
import type { CanvasSnapshot } from './editHistory';
import type { PendingConnection } from './interactionMath';
import type { SelectionBox } from './useBoxSelection';
import type { ConnectionDrop } from './useConnecting';
import { defaultSurfaceSize, type Size } from './viewportMath';

const emptySnapshotParts = { nodes: [] as CanvasNode[], connections: [] as CanvasConnection[], chatSessions: [] as ChatSession[] };
const sameSet = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((x) => b.has(x));

export function useEditingState() {
  const [nodes, setNodesState] = useState<CanvasNode[]>(emptySnapshotParts.nodes);
  const [connections, setConnectionsState] = useState<CanvasConnection[]>(emptySnapshotParts.connections);
  const [chatSessions, setChatSessions] = useState<ChatSession[]>(emptySnapshotParts.chatSessions);
  const [activeChatId, setActiveChatId] = useState<string | null>(null);
  const [backgroundMode, setBackgroundMode] = useState<BackgroundMode>('lines');
  const [showImageInfo, setShowImageInfo] = useState(false);
  const [viewport, setViewportState] = useState<ViewTransform>({ x: 0, y: 0, k: 1 });
  const [canvasTool, setCanvasTool] = useState<CanvasTool>('pan');
  const [surfaceSize, setSurfaceSize] = useState<Size>(defaultSurfaceSize);
  const [selectedNodeIds, setSelectedNodeIdsState] = useState<ReadonlySet<string>>(() => new Set());
  const [selectedConnectionId, setSelectedConnectionId] = useState<string | null>(null);
  const [hoveredNodeId, setHoveredNodeId] = useState<string | null>(null);
  const [pendingConnection, setPendingConnection] = useState<PendingConnection | null>(null);
  const [connectionTargetId, setConnectionTargetId] = useState<string | null>(null);
  const [mousePoint, setMousePoint] = useState<Point>({ x: 0, y: 0 });
  const [connectionDrop, setConnectionDrop] = useState<ConnectionDrop | null>(null);
  const [selectionBox, setSelectionBox] = useState<SelectionBox | null>(null);
  const [contextMenu, setContextMenu] = useState<CanvasContextMenuState | null>(null);
  const [createMenuPoint, setCreateMenuPoint] = useState<Point | null>(null);
  const [toolbarNodeId, setToolbarNodeId] = useState<string | null>(null);
  const [panelNodeId, setPanelNodeId] = useState<string | null>(null);
  const [expandedBatches, setExpandedBatches] = useState<ReadonlySet<string>>(() => new Set());
  const [draggingNodes, setDraggingNodes] = useState(false);
  const [resizing, setResizing] = useState(false);
  const [groupDropTargetId, setGroupDropTargetId] = useState<string | null>(null);
  const [referenceTargetId, setReferenceTargetId] = useState<string | null>(null);
  const [miniMapOpen, setMiniMapOpen] = useState(false);
  const [clearDialogOpen, setClearDialogOpen] = useState(false);
  const [dialog, setDialog] = useState<CanvasDialog | null>(null);
  const [imageSettingsFlag, setImageSettingsFlag] = useState(false);
  const [isTitleEditing, setTitleEditingState] = useState(false);
  const [titleDraft, setTitleDraftState] = useState('');
  // Enter, the blur that follows and an outside press may all finish one edit: the mirrors let
  // the first one act and the others see that editing is already over.
  const titleEditRef = useRef({ editing: false, draft: '' });
  const setTitleEditing = useCallback((editing: boolean, draft?: string) => {
    titleEditRef.current = { editing, draft: draft ?? titleEditRef.current.draft };
    setTitleEditingState(editing);
    if (draft !== undefined) setTitleDraftState(draft);
  }, []);
  const setTitleDraft = useCallback((draft: string) => {
    titleEditRef.current = { ...titleEditRef.current, draft };
    setTitleDraftState(draft);
  }, []);
  // A popover belongs to the panel it opened from.
  useEffect(() => setImageSettingsFlag(false), [panelNodeId]);
  // The popover lives in a panel: with no panel open there is none.
  const imageSettingsOpen = imageSettingsFlag && panelNodeId !== null;

  // ---- current references, updated before any effect runs ----
  const nodesRef = useRef(nodes);
  const connectionsRef = useRef(connections);
  const selectedNodeIdsRef = useRef(selectedNodeIds);
  const viewportRef = useRef(viewport);
  const pendingRef = useRef(pendingConnection);
  const targetRef = useRef(connectionTargetId);
  const boxRef = useRef(selectionBox);
  const dropRef = useRef(connectionDrop);
  const referenceTargetRef = useRef(referenceTargetId);
  const panelRef = useRef(panelNodeId);
  // The setting the next change edits, for the undo history (node id and field names).
  const stepKeyRef = useRef<string | undefined>(undefined);
  useLayoutEffect(() => {
    nodesRef.current = nodes;
    connectionsRef.current = connections;
    selectedNodeIdsRef.current = selectedNodeIds;
    pendingRef.current = pendingConnection;
    targetRef.current = connectionTargetId;
    boxRef.current = selectionBox;
    dropRef.current = connectionDrop;
    referenceTargetRef.current = referenceTargetId;
    panelRef.current = panelNodeId;
  });

  const setNodes = useCallback((update: (nodes: CanvasNode[]) => CanvasNode[]) => {
    setNodesState((prev) => {
      const next = update(prev);
      nodesRef.current = next;
      return next;
    });
  }, []);
  const setConnections = useCallback((update: (c: CanvasConnection[]) => CanvasConnection[]) => {
    setConnectionsState((prev) => {
      const next = update(prev);
      connectionsRef.current = next;
      return next;
    });
  }, []);
  const setSelectedNodeIds = useCallback((ids: ReadonlySet<string>) => {
    setSelectedNodeIdsState((prev) => (sameSet(prev, ids) ? prev : ids));
    selectedNodeIdsRef.current = ids;
  }, []);
  // Whole-list replacements (loads, deletes, drops, new connections) set the mirror at once too.
  const replaceNodes = (next: CanvasNode[]) => {
    nodesRef.current = next;
    setNodesState(next);
  };
  const replaceConnections = (next: CanvasConnection[]) => {
    connectionsRef.current = next;
    setConnectionsState(next);
  };

  const snapshot: CanvasSnapshot = useMemo(
    () => ({ nodes, connections, chatSessions, activeChatId, backgroundMode, showImageInfo }),
    [nodes, connections, chatSessions, activeChatId, backgroundMode, showImageInfo],
  );

  /** Puts an opened project's or a history step's parts into the editing state. */
  const applySnapshot = (s: CanvasSnapshot) => {
    replaceNodes(s.nodes);
    replaceConnections(s.connections);
    setChatSessions(s.chatSessions);
    setActiveChatId(s.activeChatId);
    setBackgroundMode(s.backgroundMode);
    setShowImageInfo(s.showImageInfo);
  };

  return {
    nodes, setNodes, replaceNodes, connections, setConnections, replaceConnections, chatSessions, activeChatId, snapshot, applySnapshot,
    backgroundMode, setBackgroundMode, showImageInfo, setShowImageInfo,
    viewport, setViewportState, canvasTool, setCanvasTool, surfaceSize, setSurfaceSize,
    selectedNodeIds, setSelectedNodeIds, selectedConnectionId, setSelectedConnectionId, hoveredNodeId, setHoveredNodeId,
    pendingConnection, setPendingConnection, connectionTargetId, setConnectionTargetId, mousePoint, setMousePoint,
    connectionDrop, setConnectionDrop, selectionBox, setSelectionBox, contextMenu, setContextMenu, createMenuPoint, setCreateMenuPoint,
    toolbarNodeId, setToolbarNodeId, panelNodeId, setPanelNodeId, expandedBatches, setExpandedBatches,
    draggingNodes, setDraggingNodes, resizing, setResizing, groupDropTargetId, setGroupDropTargetId,
    referenceTargetId, setReferenceTargetId, miniMapOpen, setMiniMapOpen, clearDialogOpen, setClearDialogOpen, dialog, setDialog,
    imageSettingsOpen, setImageSettingsFlag, isTitleEditing, titleDraft, setTitleEditing, setTitleDraft, titleEditRef,
    nodesRef, connectionsRef, selectedNodeIdsRef, viewportRef, pendingRef, targetRef, boxRef, dropRef, referenceTargetRef, panelRef, stepKeyRef,
  };
}

export type EditingState = ReturnType<typeof useEditingState>;
