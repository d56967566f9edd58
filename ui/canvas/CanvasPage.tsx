// The page of one canvas project: editing state, selection, dragging and grouping, connecting,
// creating and deleting, the reference-selection mode, menus and the slots of later panels.
import { App as AntdApp, Modal } from 'antd';
import { nanoid } from 'nanoid';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Home as HomeIcon } from 'lucide-react';
import { useNavigate, useParams } from 'react-router-dom';

import { AccountBalanceChip } from '../account/AccountBalanceChip';
import { registerE2EHook } from '../app/e2eHooks';
import { HeaderActions } from '../app/layout/HeaderActions';
import { holdProjectWrites, useCanvasStore } from '../canvas-model/canvasStore';
import { findGroupUnderSelection, resolveConnectionEnds } from '../canvas-model/geometry';
import { collectNodeReferences, isReferenceable, type NodeReference } from '../canvas-model/nodeReferences';
import { getNodeTypeDefinition, isBuiltinNodeType, NodeTypeVersionStore } from '../canvas-model/nodeRegistry';
import { createNode } from '../canvas-model/nodes';
import type { BackgroundMode, CanvasConnection, CanvasNode, ChatSession, NodeMetadata, Point, ViewTransform } from '../canvas-model/types';
import './canvas.css';
import { CanvasLoadingPlaceholder } from './CanvasLoadingPlaceholder';
import { CanvasContextMenu, ConnectionCreateMenu, CreateNodeMenu, type CanvasContextMenuState } from './CanvasMenus';
import { CanvasNodeView, type ReferenceSelectionState } from './CanvasNodeView';
import { CanvasViewport, type CanvasTool, type ViewPainter } from './CanvasViewport';
import { ConnectionLayer, DragConnectionLayer, SelectionBoxView, type ConnectionHandlers } from './ConnectionLayer';
import type { CanvasSnapshot } from './editHistory';
import type { GenerationRuns } from './generation/generationRuns';
import { useGenerationRuns } from './generation/useGenerationRuns';
import { publishCanvasApi } from './liveCanvasApi';
import { createFrameScheduler } from './frameScheduler';
import {
  applyDragOffset,
  connectionPathD,
  connectNodes,
  dragStartPositions,
  exceedsClickThreshold,
  findConnectionTarget,
  nodesInBox,
  removeNodes,
  selectionAfterPress,
  settleDrop,
  type DragStart,
  type PendingConnection,
} from './interactionMath';
import { canvasMediaHooks } from './mediaHooks';
import { MiniMap } from './MiniMap';
import type { NodeViewHandlers } from './NodeContent';
import { useCanvasColors } from './palette';
import { enableRenderStats, markPageCommitted, markPageEffectsEnd, markPageEffectsStart, markPageRender } from './renderStats';
import { emptyList, sameReference, StableListCache } from './stableDerived';
import { useProjectSession } from './useProjectSession';
import {
  cullConnections,
  cullRect,
  defaultSurfaceSize,
  focusFrame,
  focusTransform,
  isNodeInRect,
  needsRecull,
  nodesInRect,
  resetTransform,
  screenToWorld,
  zoomAboutCentre,
  type Size,
} from './viewportMath';

/** Quiet time after the last wheel or fly-to frame before the page takes the view into its state. */
export const viewSettleMs = 150;

export interface NodeDragState {
  isDraggingNode: boolean;
  hasMoved: boolean;
  startX: number;
  startY: number;
  initialSelectedNodes: DragStart[];
  pressedId: string;
  button: number;
  /** The offset shown so far (world units); the nodes' state keeps the start until the drop. */
  offset?: { dx: number; dy: number };
}

/** What a drag moves directly on the page: the dragged views and the paths of their connections. */
interface DragPaint {
  views: HTMLElement[];
  /** `elements` are a connection's own paths, hidden meanwhile; `shown` the copies drawn instead. */
  paths: Array<{ elements: SVGElement[]; shown: SVGElement[]; from: CanvasNode; to: CanvasNode }>;
  starts: Map<string, DragStart>;
  groups: CanvasNode[];
  movers: CanvasNode[];
}

export interface SelectionBox {
  startWorldX: number;
  startWorldY: number;
  currentWorldX: number;
  currentWorldY: number;
  additive: boolean;
  initialSelectedNodeIds: string[];
}

export interface ConnectionDrop {
  connection: PendingConnection;
  position: Point;
}

/** What the page offers the panels, toolbars and bridges that plug into it. */
export interface CanvasPageApi {
  projectId: string | undefined;
  title: string;
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  selectedNodeIds: ReadonlySet<string>;
  viewport: ViewTransform;
  canvasTool: CanvasTool;
  backgroundMode: BackgroundMode;
  showImageInfo: boolean;
  canUndo: boolean;
  canRedo: boolean;
  isMiniMapOpen: boolean;
  isInteracting: boolean;
  undo(): void;
  redo(): void;
  addNodeAt(type: string, point?: Point): CanvasNode;
  deleteNodes(ids: Iterable<string>): void;
  deleteConnection(id: string): void;
  disconnectReference(from: string, to: string): void;
  openClearDialog(): void;
  patchNodeMetadata(id: string, patch: NodeMetadata): void;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setConnections(update: (connections: CanvasConnection[]) => CanvasConnection[]): void;
  setSelectedNodeIds(ids: Set<string>): void;
  setCanvasTool(tool: CanvasTool): void;
  setBackgroundMode(mode: BackgroundMode): void;
  setShowImageInfo(value: boolean): void;
  toggleMiniMap(): void;
  zoomTo(k: number): void;
  resetView(): void;
  focusNode(id: string): void;
  screenToWorld(sx: number, sy: number): Point;
  viewCenterWorld(): Point;
  startReferenceSelection(id: string): void;
  endReferenceSelection(): void;
  openPanel(id: string | null): void;
  /** The node whose panel is open, if any. */
  panelNodeId: string | null;
  startTitleEditing(): void;
  commitTitleEditing(draft: string): void;
  createProjectFromCanvas(): void;
  deleteCurrentProject(): void;
  /** Generation runs: start, stop, retry, and the node shown as running. */
  generation: GenerationRuns;
  runningNodeId: string | null;
  /** Always holds the current `generateFromNode`. */
  generateNodeRef: { current: GenerationRuns['generateFromNode'] };
}

/**
 * Where later work plugs in. Every slot is optional; empty slots render nothing, except the
 * top bar, which falls back to a small title and undo bar.
 */
export interface CanvasSlots {
  topBar?(api: CanvasPageApi): ReactNode;
  toolbar?(api: CanvasPageApi): ReactNode;
  sidePanel?(api: CanvasPageApi): ReactNode;
  zoomControls?(api: CanvasPageApi): ReactNode;
  nodeToolbar?(api: CanvasPageApi, node: CanvasNode): ReactNode;
  nodePanel?(api: CanvasPageApi, node: CanvasNode): ReactNode;
  configNodeContent?(api: CanvasPageApi, node: CanvasNode): ReactNode;
  contextMenuItems?(api: CanvasPageApi, menu: CanvasContextMenuState, close: () => void): ReactNode;
  /** Extra metadata of new config nodes (model, size, count from the AI settings). */
  configNodeExtras?(): NodeMetadata;
  pluginHost?: unknown;
}

const emptySnapshotParts = { nodes: [] as CanvasNode[], connections: [] as CanvasConnection[], chatSessions: [] as ChatSession[] };
const sameSet = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((x) => b.has(x));
const referencesCache = () => new StableListCache<NodeReference>(sameReference);

function DefaultTopBar({ api }: { api: CanvasPageApi }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const navigate = useNavigate();
  const shown = api.title || t('canvas.projectPage.untitledCanvas');
  return (
    <>
    <div data-canvas-no-zoom className="absolute right-4 top-4 z-40 flex items-center gap-2">
      <AccountBalanceChip />
      <HeaderActions variant="canvas" />
    </div>
    <div data-canvas-no-zoom className="absolute left-4 top-4 z-40 flex items-center gap-2 rounded-xl border border-border bg-background/90 px-3 py-1.5 text-sm shadow">
      <button type="button" className="flex h-8 w-8 items-center justify-center rounded-full border border-border" aria-label={t('canvas.home')} title={t('canvas.home')} onClick={() => navigate('/')}>
        <HomeIcon size={16} aria-hidden />
      </button>
      {editing ? (
        <input
          data-canvas-shortcuts-ignore
          autoFocus
          value={draft}
          className="bg-transparent outline-none"
          onChange={(e) => setDraft(e.target.value)}
          onBlur={() => {
            api.commitTitleEditing(draft);
            setEditing(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.currentTarget.blur();
            if (e.key === 'Escape') setEditing(false);
          }}
        />
      ) : (
        <span
          data-canvas-title
          title={t('canvas.renameHint')}
          onDoubleClick={() => {
            setDraft(shown);
            setEditing(true);
          }}
        >
          {shown}
        </span>
      )}
      <button type="button" className="rounded px-2 disabled:opacity-40" disabled={!api.canUndo} onClick={api.undo}>
        {t('canvas.undo')}
      </button>
      <button type="button" className="rounded px-2 disabled:opacity-40" disabled={!api.canRedo} onClick={api.redo}>
        {t('canvas.redo')}
      </button>
      <button type="button" className="rounded px-2" aria-pressed={api.isMiniMapOpen} onClick={api.toggleMiniMap}>
        {t(api.isMiniMapOpen ? 'canvas.miniMapClose' : 'canvas.miniMapOpen')}
      </button>
      <span className="tabular-nums opacity-60">{Math.round(api.viewport.k * 100)}%</span>
    </div>
    </>
  );
}

export function CanvasPage({ slots = {} }: { slots?: CanvasSlots }) {
  markPageRender();
  useEffect(markPageEffectsStart);
  const { id: routeId } = useParams();
  const navigate = useNavigate();
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const colors = useCanvasColors();
  const registryVersion = NodeTypeVersionStore((s) => s.version);

  // ---- editing state ----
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
  // viewportRef is the view on screen; `viewport` is the view the page last rendered for (culling,
  // minimap, menus). Gestures move the layers directly and hand the view to React when they
  // settle, or sooner when nodes near the edge would otherwise be missing.
  const painterRef = useRef<ViewPainter | null>(null);
  const renderedView = useRef(viewport);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const commitView = useCallback(() => {
    clearTimeout(settleTimer.current);
    settleTimer.current = undefined;
    const v = viewportRef.current;
    painterRef.current?.(v, false);
    renderedView.current = v;
    setViewportState(v);
  }, []);
  const setViewport = useCallback(
    (v: ViewTransform) => {
      viewportRef.current = v;
      commitView();
    },
    [commitView],
  );
  const sizeRef = useRef(surfaceSize);
  sizeRef.current = surfaceSize;
  const moveView = useCallback(
    (v: ViewTransform) => {
      viewportRef.current = v;
      painterRef.current?.(v, true);
      if (needsRecull(renderedView.current, v, sizeRef.current)) {
        renderedView.current = v;
        setViewportState(v);
      }
      clearTimeout(settleTimer.current);
      settleTimer.current = setTimeout(commitView, viewSettleMs);
    },
    [commitView],
  );
  useEffect(() => () => clearTimeout(settleTimer.current), []);

  const { runs: generation, runningNodeId } = useGenerationRuns({
    nodesRef,
    connectionsRef,
    setNodes,
    setConnections,
    focusRunNode(id) {
      setSelectedNodeIds(new Set([id]));
      setSelectedConnectionId(null);
      setPanelNodeId(id);
    },
    closePanel: (id) => setPanelNodeId((p) => (p === id ? null : p)),
    collapseBatch: (id) => setExpandedBatches((s) => (s.has(id) ? new Set([...s].filter((x) => x !== id)) : s)),
  });
  const generateNodeRef = useRef(generation.generateFromNode);
  generateNodeRef.current = generation.generateFromNode;

  const snapshot: CanvasSnapshot = useMemo(
    () => ({ nodes, connections, chatSessions, activeChatId, backgroundMode, showImageInfo }),
    [nodes, connections, chatSessions, activeChatId, backgroundMode, showImageInfo],
  );

  /** Puts an opened project's or a history step's parts into the editing state. */
  const applySnapshot = (s: CanvasSnapshot) => {
    nodesRef.current = s.nodes;
    connectionsRef.current = s.connections;
    setNodesState(s.nodes);
    setConnectionsState(s.connections);
    setChatSessions(s.chatSessions);
    setActiveChatId(s.activeChatId);
    setBackgroundMode(s.backgroundMode);
    setShowImageInfo(s.showImageInfo);
  };

  const clearForRestore = () => {
    setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    setContextMenu(null);
  };

  const session = useProjectSession({
    routeId,
    snapshot,
    viewport,
    dragging: draggingNodes,
    onOpened(p) {
      applySnapshot(p);
      setViewport(p.viewport);
      clearForRestore();
      setPanelNodeId(null);
      setToolbarNodeId(null);
      setPendingConnection(null);
      setConnectionDrop(null);
      setReferenceTargetId(null);
      setExpandedBatches(new Set());
    },
    onRestore(s) {
      applySnapshot(s);
      clearForRestore();
    },
    onMissing: () => navigate('/canvas', { replace: true }),
  });
  const { loaded, history } = session;
  const projectId = session.loadedId;
  const projectTitle = useCanvasStore((s) => (projectId ? s.projects.find((p) => p.id === projectId)?.title : undefined));

  // ---- surface ----
  const containerRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) setSurfaceSize((s) => (s.width === r.width && s.height === r.height ? s : { width: r.width, height: r.height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [loaded]);
  const currentSize = (): Size => {
    const r = containerRef.current?.getBoundingClientRect();
    return r && r.width > 0 ? { width: r.width, height: r.height } : sizeRef.current;
  };
  const toWorld = useCallback((sx: number, sy: number) => {
    const r = containerRef.current?.getBoundingClientRect();
    return screenToWorld(sx, sy, viewportRef.current, { x: r?.left ?? 0, y: r?.top ?? 0 });
  }, []);
  const viewCenterWorld = () => {
    const r = containerRef.current?.getBoundingClientRect();
    const size = currentSize();
    return toWorld((r?.left ?? 0) + size.width / 2, (r?.top ?? 0) + size.height / 2);
  };

  // ---- view operations ----
  const focusAnimation = useRef<number | undefined>(undefined);
  const cancelFocus = () => {
    if (focusAnimation.current !== undefined) cancelAnimationFrame(focusAnimation.current);
    focusAnimation.current = undefined;
  };
  useEffect(() => cancelFocus, []);
  const zoomTo = (k: number) => {
    setViewport(zoomAboutCentre(viewportRef.current, k, currentSize()));
    setContextMenu(null);
  };
  const resetView = () => {
    setViewport(resetTransform(currentSize()));
    setContextMenu(null);
  };
  const focusNode = (id: string) => {
    const node = nodesRef.current.find((n) => n.id === id);
    if (!node) return;
    setSelectedNodeIds(new Set([id]));
    setSelectedConnectionId(null);
    setContextMenu(null);
    const target = focusTransform(node, currentSize());
    const from = viewportRef.current;
    cancelFocus();
    let first: number | undefined;
    const step = (time: number) => {
      first ??= time;
      const { view, done } = focusFrame(from, target, time - first);
      if (done) setViewport(view);
      else moveView(view);
      focusAnimation.current = done ? undefined : requestAnimationFrame(step);
    };
    focusAnimation.current = requestAnimationFrame(step);
  };

  // ---- transient state ----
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

  const autoOpensPanel = (type: string) => {
    const def = getNodeTypeDefinition(type);
    if (def?.hidePanel) return false;
    if (def?.Panel) return Boolean(def.autoOpenPanel);
    return Boolean(def?.useBuiltinPanel) || (isBuiltinNodeType(type) && type !== 'text' && type !== 'audio' && type !== 'group');
  };

  const configExtras = (type: string): NodeMetadata | undefined => (type === 'config' ? (slots.configNodeExtras?.() ?? {}) : undefined);

  const addNodeAt = (type: string, point: Point = viewCenterWorld()) => {
    const node = createNode(type, point, configExtras(type));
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
    nodesRef.current = out.nodes;
    connectionsRef.current = out.connections;
    setNodesState(out.nodes);
    setConnectionsState(out.connections);
    setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    const clear = (set: (f: (v: string | null) => string | null) => void) => set((v) => (v && gone.has(v) ? null : v));
    clear(setHoveredNodeId);
    clear(setToolbarNodeId);
    clear(setPanelNodeId);
    clear(setReferenceTargetId);
    setExpandedBatches((s) => ([...s].some((x) => gone.has(x)) ? new Set([...s].filter((x) => !gone.has(x))) : s));
    setContextMenu((m) => (m?.type === 'node' && m.nodeId && gone.has(m.nodeId) ? null : m));
    collectGarbageAfterRemoval(out.nodes, chatSessions);
  };

  const deleteConnection = (id: string) => {
    setConnections((prev) => prev.filter((c) => c.id !== id));
    setSelectedConnectionId((s) => (s === id ? null : s));
    setContextMenu((m) => (m?.type === 'connection' && m.connectionId === id ? null : m));
  };

  const clearCanvas = () => {
    nodesRef.current = [];
    connectionsRef.current = [];
    setNodesState([]);
    setConnectionsState([]);
    clearTransientState();
    setClearDialogOpen(false);
    collectGarbageAfterRemoval([], []);
  };

  // ---- dragging nodes ----
  const pressSelection = useRef<Set<string> | null>(null);
  const drag = useRef<NodeDragState | null>(null);
  const dragPaint = useRef<DragPaint | null>(null);
  const dragPaintToClear = useRef<DragPaint | null>(null);
  const groupDropTargetRef = useRef<string | null>(null);
  const releaseWrites = useRef<(() => void) | null>(null);

  // The dragged views found once per drag: those mounted now (dragged nodes always are).
  const collectDragPaint = (d: NodeDragState): DragPaint => {
    const starts = new Map(d.initialSelectedNodes.map((s) => [s.id, s]));
    const world = containerRef.current?.querySelector('[data-canvas-world]');
    const views: HTMLElement[] = [];
    world?.querySelectorAll<HTMLElement>(':scope > [data-node-id]').forEach((el) => {
      if (starts.has(el.dataset.nodeId ?? '')) views.push(el);
    });
    const byId = new Map(nodesRef.current.map((n) => [n.id, n]));
    const overlay = world?.querySelector('[data-drag-connections]');
    const paths: DragPaint['paths'] = [];
    for (const c of connectionsRef.current) {
      if (!starts.has(c.fromNodeId) && !starts.has(c.toNodeId)) continue;
      const from = byId.get(c.fromNodeId);
      const to = byId.get(c.toNodeId);
      const id = CSS.escape(c.id);
      const elements = world ? [...world.querySelectorAll<SVGElement>(`[data-connection-layer] [data-connection-path="${id}"], [data-connection-layer] [data-connection-id="${id}"]`)] : [];
      if (!from || !to || elements.length === 0 || !overlay) continue;
      const shown: SVGElement[] = [];
      for (const el of elements) {
        if (el.hasAttribute('data-connection-path')) {
          const copy = el.cloneNode(false) as SVGElement;
          copy.removeAttribute('data-connection-path');
          overlay.appendChild(copy);
          shown.push(copy);
        }
        el.style.visibility = 'hidden';
      }
      paths.push({ elements, shown, from, to });
    }
    const groups = nodesRef.current.filter((n) => n.type === 'group' && !starts.has(n.id));
    const movers = nodesRef.current.filter((n) => starts.has(n.id));
    return { views, paths, starts, groups, movers };
  };
  const shifted = (p: DragPaint, n: CanvasNode, dx: number, dy: number): CanvasNode => {
    const s = p.starts.get(n.id);
    return s ? { ...n, position: { x: s.x + dx, y: s.y + dy } } : n;
  };
  // Views lose their shift and paths are drawn from the nodes' state again, which a render
  // skips for connections whose ends did not change.
  const clearDragPaint = (p: DragPaint) => {
    for (const el of p.views) el.style.transform = '';
    const byId = new Map(nodesRef.current.map((n) => [n.id, n]));
    for (const path of p.paths) {
      for (const el of path.shown) el.remove();
      const from = byId.get(path.from.id);
      const to = byId.get(path.to.id);
      if (from && to) {
        const d = connectionPathD(from, to);
        for (const el of path.elements) el.setAttribute('d', d);
      }
      for (const el of path.elements) el.style.visibility = '';
    }
  };
  // After the drop's render, before it is painted: the views stand at their new positions.
  useLayoutEffect(() => {
    const p = dragPaintToClear.current;
    if (!p) return;
    dragPaintToClear.current = null;
    clearDragPaint(p);
  });

  // A drag frame moves the dragged views and their connections on the page; no state changes,
  // so nothing renders until the drop (the group under the selection is state, set on change).
  const dragFrames = useRef(
    createFrameScheduler<{ dx: number; dy: number }>(({ dx, dy }) => {
      const d = drag.current;
      if (!d) return;
      d.offset = { dx, dy };
      const p = (dragPaint.current ??= collectDragPaint(d));
      writeDrag(p, dx, dy);
      const movers = p.movers.map((n) => shifted(p, n, dx, dy));
      const group = findGroupUnderSelection([...p.starts.keys()], [...p.groups, ...movers])?.id ?? null;
      if (group !== groupDropTargetRef.current) {
        groupDropTargetRef.current = group;
        setGroupDropTargetId(group);
      }
    }),
  );
  const writeDrag = (p: DragPaint, dx: number, dy: number) => {
    const transform = `translate(${dx}px, ${dy}px)`;
    for (const el of p.views) el.style.transform = transform;
    for (const path of p.paths) {
      const pathD = connectionPathD(shifted(p, path.from, dx, dy), shifted(p, path.to, dx, dy));
      for (const el of path.shown) el.setAttribute('d', pathD);
    }
  };

  const endNodeDrag = (point?: { x: number; y: number }) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    releaseWrites.current?.();
    releaseWrites.current = null;
    dragFrames.current.cancel();
    groupDropTargetRef.current = null;
    setGroupDropTargetId(null);
    const k = viewportRef.current.k;
    const paint = dragPaint.current;
    dragPaint.current = null;
    // A release lands at its own point and settles into groups; a cancel keeps what was shown.
    const offset = d.hasMoved && point ? { dx: (point.x - d.startX) / k, dy: (point.y - d.startY) / k } : d.offset;
    if (d.hasMoved && offset) {
      const ids = d.initialSelectedNodes.map((s) => s.id);
      const moved = applyDragOffset(nodesRef.current, d.initialSelectedNodes, offset.dx, offset.dy);
      const settled = point ? settleDrop(moved, ids) : moved;
      nodesRef.current = settled;
      setNodesState(settled);
      if (paint) dragPaintToClear.current = paint;
    } else if (paint) clearDragPaint(paint);
    setDraggingNodes(false);
    if (!d.hasMoved && point && selectedNodeIdsRef.current.size <= 1) {
      const node = nodesRef.current.find((n) => n.id === d.pressedId);
      if (node) {
        openPanelFor(node);
        if (k < 0.45) focusNode(node.id);
      }
    }
  };

  // Resize steps reach the nodes at most once per frame; the corner's release applies the last.
  const resizeFrames = useRef(
    createFrameScheduler<{ id: string; width: number; height: number; position: Point }>(({ id, width, height, position }) =>
      setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, width, height, position } : n))),
    ),
  );
  useEffect(() => {
    const frames = resizeFrames.current;
    return () => frames.cancel();
  }, []);

  // ---- connecting ----
  const connectFrames = useRef(
    createFrameScheduler<{ x: number; y: number }>(({ x, y }) => {
      const pending = pendingRef.current;
      if (!pending || dropRef.current) return;
      const p = toWorld(x, y);
      const r = findConnectionTarget(p, viewportRef.current.k, pending, nodesRef.current);
      setConnectionTargetId(r.target?.id ?? null);
      setMousePoint(p);
    }),
  );

  const warnRefused = () => void message.warning(t('canvas.projectPage.configConnection'));

  const finishConnection = (x: number, y: number) => {
    const pending = pendingRef.current;
    if (!pending || dropRef.current) return;
    connectFrames.current.cancel();
    const p = toWorld(x, y);
    const r = findConnectionTarget(p, viewportRef.current.k, pending, nodesRef.current);
    if (r.target) {
      const out = connectNodes(pending, r.target.id, nodesRef.current, connectionsRef.current, () => `conn-${Date.now()}`);
      if (out.kind === 'added') {
        connectionsRef.current = out.connections;
        setConnectionsState(out.connections);
      } else if (out.kind === 'refused') warnRefused();
      setContextMenu(null);
      setPendingConnection(null);
    } else if (r.nearAny) {
      setPendingConnection(null);
    } else {
      setMousePoint(p);
      setConnectionDrop({ connection: pending, position: p });
    }
    setConnectionTargetId(null);
  };

  const createConnectedNode = (kind: string) => {
    const dropState = dropRef.current;
    if (!dropState) return;
    const node = createNode(kind, dropState.position, configExtras(kind));
    const all = [...nodesRef.current, node];
    const ends = resolveConnectionEnds(dropState.connection.nodeId, node.id, all, dropState.connection.handleType);
    if (!ends) {
      warnRefused();
      return;
    }
    nodesRef.current = all;
    setNodesState(all);
    setConnections((prev) => [...prev, { id: nanoid(), ...ends }]);
    setSelectedNodeIds(new Set([node.id]));
    setSelectedConnectionId(null);
    if (kind !== 'text' && kind !== 'audio') setPanelNodeId(node.id);
    setConnectionDrop(null);
    setPendingConnection(null);
  };

  // ---- box selection ----
  const boxFrames = useRef(
    createFrameScheduler<{ x: number; y: number }>(({ x, y }) => {
      const box = boxRef.current;
      if (!box) return;
      const p = toWorld(x, y);
      const next = { ...box, currentWorldX: p.x, currentWorldY: p.y };
      boxRef.current = next;
      setSelectionBox(next);
      setSelectedNodeIds(new Set([...next.initialSelectedNodeIds, ...nodesInBox(next, nodesRef.current)]));
    }),
  );
  const endBox = () => {
    if (!boxRef.current) return;
    boxFrames.current.flush();
    boxRef.current = null;
    setSelectionBox(null);
  };

  const beginBoxSelection = (e: React.PointerEvent) => {
    if (referenceTargetRef.current) return;
    setContextMenu(null);
    setCreateMenuPoint(null);
    setHoveredNodeId(null);
    setToolbarNodeId(null);
    setPanelNodeId(null);
    if (dropRef.current) {
      setConnectionDrop(null);
      setPendingConnection(null);
    }
    if (e.button !== 0) return;
    const p = toWorld(e.clientX, e.clientY);
    const additive = e.shiftKey;
    const box: SelectionBox = {
      startWorldX: p.x,
      startWorldY: p.y,
      currentWorldX: p.x,
      currentWorldY: p.y,
      additive,
      initialSelectedNodeIds: additive ? [...selectedNodeIdsRef.current] : [],
    };
    if (!additive) setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    boxRef.current = box;
    setSelectionBox(box);
  };

  // Window-wide pointer handling for drags, boxes and pending connections.
  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const d = drag.current;
      if (d) {
        const dx = e.clientX - d.startX;
        const dy = e.clientY - d.startY;
        if (!d.hasMoved && exceedsClickThreshold(dx, dy)) d.hasMoved = true;
        if (d.hasMoved) {
          const k = viewportRef.current.k;
          dragFrames.current.schedule({ dx: dx / k, dy: dy / k });
        }
      }
      if (boxRef.current) {
        if (e.buttons === 0) endBox();
        else boxFrames.current.schedule({ x: e.clientX, y: e.clientY });
      }
      if (pendingRef.current && !dropRef.current) connectFrames.current.schedule({ x: e.clientX, y: e.clientY });
    };
    const onUp = (e: PointerEvent) => {
      endNodeDrag({ x: e.clientX, y: e.clientY });
      endBox();
      finishConnection(e.clientX, e.clientY);
    };
    const onCancel = () => {
      endNodeDrag();
      endBox();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('blur', onCancel);
    const frames = [dragFrames.current, boxFrames.current, connectFrames.current];
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('blur', onCancel);
      frames.forEach((f) => f.cancel());
    };
  });

  // ---- reference selection ----
  const startReferenceSelection = (id: string) => {
    setReferenceTargetId(id);
    setSelectedNodeIds(new Set([id]));
    setSelectedConnectionId(null);
    setPanelNodeId(null);
  };
  const endReferenceSelection = () => {
    const target = referenceTargetRef.current;
    if (!target) return;
    setSelectedNodeIds(new Set([target]));
    setPanelNodeId(target);
    setReferenceTargetId(null);
  };
  const feedingIds = useMemo(() => {
    if (!referenceTargetId) return new Set<string>();
    const out = new Set<string>();
    for (const c of connections) if (c.toNodeId === referenceTargetId) out.add(c.fromNodeId);
    for (const n of nodes) if (typeof n.metadata.groupId === 'string' && out.has(n.metadata.groupId)) out.add(n.id);
    return out;
  }, [referenceTargetId, connections, nodes]);
  const addReferenceFromCanvas = (id: string) => {
    const target = referenceTargetRef.current;
    if (!target || id === target || feedingIds.has(id)) return;
    const node = nodesRef.current.find((n) => n.id === id);
    if (!node || !isReferenceable(node, nodesRef.current)) return;
    setConnections((prev) => [...prev, { id: nanoid(), fromNodeId: id, toNodeId: target }]);
  };

  // ---- keyboard (a small map; the full map plugs in beside it) ----
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && referenceTargetRef.current) {
        e.preventDefault();
        e.stopImmediatePropagation();
        endReferenceSelection();
        return;
      }
      const el = e.target as HTMLElement | null;
      if (el && (el.closest?.('[data-canvas-shortcuts-ignore]') || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName) || el.isContentEditable)) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.altKey && e.key.toLowerCase() === 'z') {
        e.preventDefault();
        if (e.shiftKey) session.redo();
        else session.undo();
      } else if (mod && !e.altKey && e.key.toLowerCase() === 'y') {
        e.preventDefault();
        session.redo();
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        if (selectedNodeIdsRef.current.size > 0) deleteNodes(selectedNodeIdsRef.current);
        else if (selectedConnectionId) deleteConnection(selectedConnectionId);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  // ---- stable handlers for memoised views ----
  const live = useRef({ beginNodeDrag: (_e: React.PointerEvent, _id: string) => {}, handlers: {} as Record<string, (...a: never[]) => unknown> });
  live.current.beginNodeDrag = (e, id) => {
    if (referenceTargetRef.current) return;
    const selection = pressSelection.current ?? selectionAfterPress(selectedNodeIdsRef.current, id, e.shiftKey || e.ctrlKey || e.metaKey);
    pressSelection.current = null;
    cancelFocus();
    releaseWrites.current?.();
    releaseWrites.current = holdProjectWrites();
    dragPaint.current = null;
    drag.current = {
      isDraggingNode: true,
      hasMoved: false,
      startX: e.clientX,
      startY: e.clientY,
      initialSelectedNodes: dragStartPositions(selection, nodesRef.current),
      pressedId: id,
      button: e.button,
    };
    setDraggingNodes(true);
  };
  const ops = {
    selectNodeOnPress(e: React.PointerEvent, id: string) {
      if (e.button === 1 || referenceTargetRef.current) return;
      setContextMenu(null);
      setHoveredNodeId(null);
      setSelectedConnectionId(null);
      const toggle = e.button === 0 && (e.shiftKey || e.ctrlKey || e.metaKey);
      const next = selectionAfterPress(selectedNodeIdsRef.current, id, toggle);
      setSelectedNodeIds(next);
      setToolbarNodeId(next.size === 1 && next.has(id) ? id : null);
      pressSelection.current = next;
    },
    hoverNode(id: string) {
      if (!drag.current) setHoveredNodeId(id);
    },
    unhoverNode(id: string) {
      setHoveredNodeId((h) => (h === id ? null : h));
    },
    startConnectionDrag(e: React.PointerEvent, id: string, handleType: 'source' | 'target') {
      setMousePoint(toWorld(e.clientX, e.clientY));
      const pending = { nodeId: id, handleType };
      pendingRef.current = pending;
      setPendingConnection(pending);
      setConnectionTargetId(null);
      setSelectedConnectionId(null);
    },
    resizeNode(id: string, width: number, height: number, position: Point) {
      resizeFrames.current.schedule({ id, width, height, position });
    },
    setNodeContent(id: string, text: string) {
      setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, metadata: { ...n.metadata, content: text } } : n)));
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
      const r = containerRef.current?.getBoundingClientRect();
      setContextMenu({ type: 'node', nodeId: id, x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) });
    },
    openConnectionContextMenu(e: React.MouseEvent, id: string) {
      const r = containerRef.current?.getBoundingClientRect();
      setSelectedConnectionId(id);
      setSelectedNodeIds(new Set());
      setContextMenu({ type: 'connection', connectionId: id, x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) });
    },
    selectConnection(id: string) {
      setSelectedConnectionId(id);
      setSelectedNodeIds(new Set());
      setContextMenu(null);
    },
    addReferenceFromCanvas,
  };
  const opsRef = useRef(ops);
  opsRef.current = ops;
  const slotsRef = useRef(slots);
  slotsRef.current = slots;

  const nodeHandlers = useMemo<NodeViewHandlers>(() => {
    const call =
      <K extends keyof typeof ops>(k: K) =>
      (...args: Parameters<(typeof ops)[K]>) =>
        (opsRef.current[k] as (...a: unknown[]) => void)(...args);
    const later = () => {};
    return {
      onSelectCapture: call('selectNodeOnPress'),
      onMouseDown: (e, id) => live.current.beginNodeDrag(e, id),
      onHoverStart: call('hoverNode'),
      onHoverEnd: call('unhoverNode'),
      onConnectStart: call('startConnectionDrag'),
      onResizeStart: () => setResizing(true),
      onResize: call('resizeNode'),
      onResizeEnd: () => {
        resizeFrames.current.flush();
        setResizing(false);
      },
      onContentChange: call('setNodeContent'),
      onTitleChange: call('renameNode'),
      onToggleBatch: call('toggleBatch'),
      // Batch actions, retries and previews belong to the node actions and generation runs.
      onSetBatchPrimary: later,
      onDuplicateBatchImage: later,
      onDownloadBatchImage: later,
      onRetryBatchImage: (node, itemId) => void generation.retryBatchImage(node, itemId),
      onDeleteBatchImage: later,
      onRetry: (node) => void generation.retryNodeFromView(node),
      onViewImage: later,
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

  // ---- derived values ----
  const stableVisible = useRef({ nodes: new StableListCache<CanvasNode>(), connections: new StableListCache<CanvasConnection>() });
  const nodeById = useMemo(() => new Map(nodes.map((n) => [n.id, n])), [nodes]);
  const groupChildCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const n of nodes) {
      const gid = n.metadata.groupId;
      if (typeof gid === 'string') counts.set(gid, (counts.get(gid) ?? 0) + 1);
    }
    return counts;
  }, [nodes]);
  const focusNodeId = selectedNodeIds.size > 1 ? null : (hoveredNodeId ?? (selectedNodeIds.size === 1 ? [...selectedNodeIds][0] : null));
  const related = useMemo(() => {
    const nodesSet = new Set<string>();
    const connSet = new Set<string>();
    if (!focusNodeId) return { nodesSet, connSet };
    const withMembers = (id: string) => {
      nodesSet.add(id);
      if (nodeById.get(id)?.type === 'group') for (const n of nodes) if (n.metadata.groupId === id) nodesSet.add(n.id);
    };
    withMembers(focusNodeId);
    for (const c of connections) {
      if (c.fromNodeId !== focusNodeId && c.toNodeId !== focusNodeId) continue;
      connSet.add(c.id);
      withMembers(c.fromNodeId);
      withMembers(c.toNodeId);
    }
    return { nodesSet, connSet };
  }, [focusNodeId, connections, nodes, nodeById]);
  const activeConnectionIds = useMemo(() => {
    if (!selectedConnectionId) return related.connSet;
    return new Set([...related.connSet, selectedConnectionId]);
  }, [related.connSet, selectedConnectionId]);

  // Mention references depend on content and connections, never on positions: a drag keeps the
  // lists of the state before it, and each list keeps its identity while its items are equal.
  const referenceBasis = useRef({ nodes, connections });
  if (!draggingNodes && (referenceBasis.current.nodes !== nodes || referenceBasis.current.connections !== connections)) referenceBasis.current = { nodes, connections };
  const basis = referenceBasis.current;
  const refsCache = useRef(referencesCache());
  const refsComputed = useRef<{ basis: typeof basis; lists: Map<string, readonly NodeReference[]> }>({ basis, lists: new Map() });
  if (refsComputed.current.basis !== basis) refsComputed.current = { basis, lists: new Map() };
  const mentionReferencesOf = (node: CanvasNode): readonly NodeReference[] => {
    const memo = refsComputed.current.lists;
    let list = memo.get(node.id);
    if (!list) {
      const fresh = collectNodeReferences(node, basis.nodes, basis.connections);
      list = fresh.length === 0 ? emptyList : refsCache.current.get(node.id, fresh);
      memo.set(node.id, list);
    }
    return list;
  };

  // Only what can be on screen is mounted, connections included; the lists keep their identity
  // while their items are the same, so a zoom or pan inside one region re-renders no layer.
  // While nodes are dragged they stay mounted with their connections wherever they are taken.
  const cull = cullRect(viewport, surfaceSize);
  const dragged = draggingNodes && drag.current ? new Set(drag.current.initialSelectedNodes.map((s) => s.id)) : undefined;
  const culledNodes = dragged ? nodes.filter((n) => dragged.has(n.id) || isNodeInRect(n, cull)) : nodesInRect(nodes, cull);
  let culledConnections = cullConnections(connections, nodeById, cull);
  if (dragged) {
    const shown = new Set(culledConnections);
    culledConnections = connections.filter((c) => shown.has(c) || (nodeById.has(c.fromNodeId) && nodeById.has(c.toNodeId) && (dragged.has(c.fromNodeId) || dragged.has(c.toNodeId))));
  }
  const visibleNodes = stableVisible.current.nodes.get('', culledNodes) as CanvasNode[];
  const visibleConnections = stableVisible.current.connections.get('', culledConnections) as CanvasConnection[];

  // ---- api for slots ----
  const api: CanvasPageApi = {
    projectId,
    title: projectTitle ?? '',
    nodes,
    connections,
    selectedNodeIds,
    viewport,
    canvasTool,
    backgroundMode,
    showImageInfo,
    canUndo: session.canUndo,
    canRedo: session.canRedo,
    isMiniMapOpen: miniMapOpen,
    isInteracting: draggingNodes || resizing,
    undo: session.undo,
    redo: session.redo,
    addNodeAt,
    deleteNodes,
    deleteConnection,
    disconnectReference: (from, to) => setConnections((prev) => prev.filter((c) => !(c.fromNodeId === from && c.toNodeId === to))),
    openClearDialog: () => setClearDialogOpen(true),
    patchNodeMetadata: (id, patch) => setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, metadata: { ...n.metadata, ...patch } } : n))),
    setNodes,
    setConnections,
    setSelectedNodeIds,
    setCanvasTool,
    setBackgroundMode,
    setShowImageInfo,
    toggleMiniMap: () => setMiniMapOpen((v) => !v),
    zoomTo,
    resetView,
    focusNode,
    screenToWorld: toWorld,
    viewCenterWorld,
    startReferenceSelection,
    endReferenceSelection,
    openPanel: setPanelNodeId,
    panelNodeId,
    startTitleEditing: () => {},
    commitTitleEditing: (draft) => {
      const trimmed = draft.trim();
      if (trimmed && projectId) useCanvasStore.getState().renameProject(projectId, trimmed);
    },
    createProjectFromCanvas: () => {
      const store = useCanvasStore.getState();
      const id = store.createProject(t('canvas.defaultTitle', { count: store.projects.length + 1 }));
      navigate(`/canvas/${id}`);
    },
    deleteCurrentProject: () => {
      if (!projectId) return;
      useCanvasStore.getState().deleteProjects([projectId]);
      void canvasMediaHooks().cleanupUnusedMedia().catch(() => {});
      navigate('/canvas');
    },
    generation,
    runningNodeId,
    generateNodeRef,
  };
  const apiRef = useRef(api);
  apiRef.current = api;
  // Memoised node bodies follow runs and connections through the live api.
  useEffect(() => publishCanvasApi(api));
  useEffect(() => () => publishCanvasApi(null), []);

  // Panels and content slots get stable render functions so node views stay memoised.
  const renderPanel = useMemo(() => (slots.nodePanel ? (node: CanvasNode) => slotsRef.current.nodePanel?.(apiRef.current, node) : undefined), [slots.nodePanel]);
  const renderNodeContent = useMemo(
    () => (slots.configNodeContent ? (node: CanvasNode) => slotsRef.current.configNodeContent?.(apiRef.current, node) : undefined),
    [slots.configNodeContent],
  );

  useEffect(() => {
    enableRenderStats();
    registerE2EHook('canvasPage', apiRef);
    registerE2EHook('generateNodeRef', generateNodeRef);
  }, []);

  useLayoutEffect(markPageCommitted);
  useEffect(markPageEffectsEnd);

  if (!loaded) return <CanvasLoadingPlaceholder />;

  const pendingNode = pendingConnection ? nodeById.get(pendingConnection.nodeId) : undefined;
  const refMode = referenceTargetId !== null;
  const toolbarNode = draggingNodes || resizing ? undefined : nodeById.get(toolbarNodeId ?? (selectedNodeIds.size === 1 ? [...selectedNodeIds][0] : ''));
  const menuScreen = (p: Point) => ({ x: p.x * viewport.k + viewport.x, y: p.y * viewport.k + viewport.y });

  return (
    <div data-canvas-page={projectId} className="flex h-full w-full">
      {slots.sidePanel?.(api)}
      <section className="relative h-full min-w-0 flex-1">
        <CanvasViewport
          containerRef={containerRef}
          viewport={viewport}
          viewportRef={viewportRef}
          painterRef={painterRef}
          tool={canvasTool}
          backgroundMode={backgroundMode}
          onViewportChange={(v) => {
            cancelFocus();
            moveView(v);
            if (contextMenu) setContextMenu(null);
          }}
          onViewportSettle={commitView}
          onCanvasMouseDown={beginBoxSelection}
          onCanvasDeselect={clearTransientState}
          onCanvasDoubleClick={(e) => {
            if (refMode) return;
            setContextMenu(null);
            setCreateMenuPoint(toWorld(e.clientX, e.clientY));
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            setContextMenu(null);
          }}
          onDrop={(e) => e.preventDefault()}
          overlay={
            <>
              {slots.topBar ? slots.topBar(api) : <DefaultTopBar api={api} />}
              {slots.toolbar?.(api)}
              {toolbarNode && slots.nodeToolbar?.(api, toolbarNode)}
              {slots.zoomControls?.(api)}
              {miniMapOpen && <MiniMap nodes={nodes} viewport={viewport} viewportSize={surfaceSize} onViewportChange={setViewport} />}
              {refMode && (
                <button
                  type="button"
                  data-canvas-no-zoom
                  className="absolute left-1/2 top-4 z-50 -translate-x-1/2 rounded-full border border-border bg-background px-4 py-1.5 text-sm shadow"
                  onClick={endReferenceSelection}
                >
                  {t('canvas.references.selectingHint')}
                </button>
              )}
              {createMenuPoint && (
                <CreateNodeMenu
                  {...menuScreen(createMenuPoint)}
                  onCreate={(type) => {
                    addNodeAt(type, createMenuPoint);
                    setCreateMenuPoint(null);
                  }}
                  onClose={() => setCreateMenuPoint(null)}
                />
              )}
              {connectionDrop && (
                <ConnectionCreateMenu
                  {...menuScreen(connectionDrop.position)}
                  onCreate={createConnectedNode}
                  onClose={() => {
                    setConnectionDrop(null);
                    setPendingConnection(null);
                  }}
                />
              )}
              {contextMenu && (
                <CanvasContextMenu
                  menu={contextMenu}
                  extraItems={slots.contextMenuItems?.(api, contextMenu, () => setContextMenu(null))}
                  onDelete={() => (contextMenu.type === 'node' && contextMenu.nodeId ? deleteNodes([contextMenu.nodeId]) : contextMenu.connectionId && deleteConnection(contextMenu.connectionId))}
                  onClose={() => setContextMenu(null)}
                />
              )}
            </>
          }
        >
          <ConnectionLayer
            connections={visibleConnections}
            nodeById={nodeById}
            activeIds={activeConnectionIds}
            colors={colors}
            handlers={connectionHandlers}
            pending={pendingConnection ? { node: pendingNode, handle: pendingConnection, mouseWorld: mousePoint, target: connectionTargetId ? nodeById.get(connectionTargetId) : undefined } : undefined}
          />
          <DragConnectionLayer />
          {visibleNodes.map((node) => {
            const def = isBuiltinNodeType(node.type) ? undefined : getNodeTypeDefinition(node.type);
            let refState: ReferenceSelectionState | undefined;
            if (refMode) refState = node.id === referenceTargetId ? 'target' : feedingIds.has(node.id) || !isReferenceable(node, nodes) ? 'disabled' : 'available';
            return (
              <CanvasNodeView
                key={node.id}
                data={node}
                scale={def ? viewport.k : undefined}
                isSelected={selectedNodeIds.has(node.id)}
                isRelated={related.nodesSet.has(node.id)}
                isFocusRelated={node.id === focusNodeId}
                isConnectionTarget={node.id === connectionTargetId}
                isConnecting={pendingConnection !== null}
                referenceSelectionState={refState}
                showPanel={panelNodeId === node.id && !resizing && !selectionBox && !getNodeTypeDefinition(node.type)?.hidePanel}
                groupChildCount={groupChildCounts.get(node.id) ?? 0}
                isGroupDropTarget={node.id === groupDropTargetId}
                batchExpanded={expandedBatches.has(node.id)}
                showImageInfo={showImageInfo}
                mentionReferences={mentionReferencesOf(node)}
                registryVersion={registryVersion}
                colors={colors}
                handlers={nodeHandlers}
                pluginHost={slots.pluginHost}
                renderPanel={renderPanel}
                renderNodeContent={renderNodeContent}
              />
            );
          })}
          {selectionBox && <SelectionBoxView box={selectionBox} k={viewport.k} colors={colors} />}
        </CanvasViewport>
      </section>
      <Modal
        open={clearDialogOpen}
        title={t('canvas.projectPage.clearTitle')}
        okText={t('canvas.projectPage.clear')}
        okButtonProps={{ danger: true }}
        cancelText={t('common.cancel')}
        onOk={clearCanvas}
        onCancel={() => setClearDialogOpen(false)}
      >
        {t('canvas.projectPage.clearDescription')}
      </Modal>
    </div>
  );
}
