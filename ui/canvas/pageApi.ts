// The page api: what the page offers the panels, toolbars and bridges that plug into it through
// its slots. It is built here, in one place; new entries join the interface and `usePageApi`.
import { App as AntdApp } from 'antd';
import type { MessageInstance } from 'antd/es/message/interface';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';

import { useCanvasStore } from '../canvas-model/canvasStore';
import { mergeNodeMetadata } from '../canvas-model/nodes';
import type { BackgroundMode, CanvasConnection, CanvasNode, NodeMetadata, Point, ViewTransform } from '../canvas-model/types';
import { imagePreviewDialog, type CanvasDialog } from './canvasDialogs';
import type { CanvasTool } from './CanvasViewport';
import type { GenerationRuns } from './generation/generationRuns';
import { exportCurrentProject } from './exportCurrentProject';
import { publishCanvasApi } from './liveCanvasApi';
import { useStableFunctions } from './pageSlot';
import { titleAfterEdit } from './titleEditing';
import { mayKeepToolbarNode } from './toolbarNode';
import { canvasMediaHooks } from './mediaHooks';
import type { NodeDrafts } from './nodeDrafts';
import type { EditingState } from './useEditingState';
import type { NodeCommands } from './useNodeCommands';
import type { PageSession } from './usePageSession';
import type { ReferenceSelection } from './useReferenceSelection';
import type { Surface } from './useSurface';
import type { ViewOperations } from './useViewOperations';
import type { ViewportControl } from './useViewport';

/** What the page offers the panels, toolbars and bridges that plug into it. */
export interface CanvasPageApi {
  projectId: string | undefined;
  title: string;
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  selectedNodeIds: ReadonlySet<string>;
  selectedConnectionId: string | null;
  /** True while the user picks a reference on the canvas (Escape ends that first). */
  isSelectingReference: boolean;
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
  /** The page's one open dialog (image preview, editors, node info…), or none. */
  dialog: CanvasDialog | null;
  openDialog(dialog: CanvasDialog): void;
  closeDialog(): void;
  /** Shows the node's image, or the batch image with that id, in the image details dialog. */
  openImagePreview(node: CanvasNode, imageId?: string): void;
  /** Merges the patch over the node's metadata; an empty image or video takes the shape of a new size. */
  patchNodeMetadata(id: string, patch: NodeMetadata): void;
  /** The panel's prompt as typed: shown by the node at once, in `nodes` once typing pauses. */
  setNodePrompt(id: string, prompt: string): void;
  /** Metadata typed in an editor (the composer's text), kept like `setNodePrompt`'s prompt. */
  draftNodeMetadata(id: string, patch: NodeMetadata): void;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setConnections(update: (connections: CanvasConnection[]) => CanvasConnection[]): void;
  /** Whole-list writes that the live references below show at once, before the page renders. */
  replaceNodes(nodes: CanvasNode[]): void;
  replaceConnections(connections: CanvasConnection[]): void;
  /** Sets the view on screen and the page's view at once. */
  setViewport(view: ViewTransform): void;
  /** The live state, current between renders (bridges and plug-ins read these). */
  nodesRef: { current: CanvasNode[] };
  connectionsRef: { current: CanvasConnection[] };
  selectedNodeIdsRef: { current: ReadonlySet<string> };
  viewportRef: { current: ViewTransform };
  setSelectedNodeIds(ids: Set<string>): void;
  setSelectedConnectionId(id: string | null): void;
  /**
   * Clears passing state: "escape" everything Escape ends (selection, menus, pending connection,
   * hover, toolbar node, open panel); "selection" the selected connection, context menu and box;
   * "contextMenu" just the context menu.
   */
  clearTransient(kind: 'escape' | 'selection' | 'contextMenu'): void;
  /** Opens the file picker; the chosen files replace the target node's media or become new nodes. */
  openUploadPicker(targetNodeId?: string): void;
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
  /** Makes the node the toolbar node (the pointer is on its toolbar), unless a drag or the settings popover is on or it is not selected. */
  keepToolbarNode(id: string): void;
  /** A panel's image-settings popover is open: the node toolbar stands aside meanwhile. */
  imageSettingsOpen: boolean;
  setImageSettingsOpen(open: boolean): void;
  /** The node whose panel is open, if any. */
  panelNodeId: string | null;
  /** Title editing: the draft lives here, so that the top bar only shows it. */
  isTitleEditing: boolean;
  titleDraft: string;
  setTitleDraft(text: string): void;
  /** Draft = the shown title (the project's, else the untitled text); editing on. */
  startTitleEditing(): void;
  /** The trimmed draft, when not empty, renames the project; editing ends either way. */
  commitTitleEditing(): void;
  cancelTitleEditing(): void;
  createProjectFromCanvas(): void;
  deleteCurrentProject(): void;
  exportCurrentProject(): Promise<void>;
  /** Generation runs: start, stop, retry, and the nodes shown as running. */
  generation: GenerationRuns;
  runningNodeIds: ReadonlySet<string>;
  /** Always holds the current `generateFromNode`. */
  generateNodeRef: { current: GenerationRuns['generateFromNode'] };
  /** Folds the node's batch cards back under it. */
  collapseBatch(id: string): void;
  /** The page's short notices. */
  message: Pick<MessageInstance, 'success' | 'error' | 'warning'>;
}

export interface PageApiParts {
  editing: EditingState;
  session: PageSession;
  commands: NodeCommands;
  view: ViewOperations;
  surface: Surface;
  reference: ReferenceSelection;
  generation: GenerationRuns;
  runningNodeIds: ReadonlySet<string>;
  drafts: NodeDrafts;
  viewControl: ViewportControl;
}

export function usePageApi({ editing, session, commands, view, surface, reference, generation, runningNodeIds, drafts, viewControl }: PageApiParts) {
  // The input hook, which runs after the api exists, puts its picker here.
  const uploadPickerRef = useRef<(targetNodeId?: string) => void>(() => {});
  const navigate = useNavigate();
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const projectId = session.loadedId;
  const projectTitle = useCanvasStore((s) => (projectId ? s.projects.find((p) => p.id === projectId)?.title : undefined));
  const generateNodeRef = useRef(generation.generateFromNode);
  generateNodeRef.current = generation.generateFromNode;
  const { selectedConnectionId, setSelectedConnectionId, setContextMenu, setSelectionBox, setCreateMenuPoint, referenceTargetId } = editing;
  const { nodes, connections, selectedNodeIds, viewport, canvasTool, backgroundMode, showImageInfo, miniMapOpen, draggingNodes, resizing } = editing;
  const { setNodes, setConnections, setSelectedNodeIds, setCanvasTool, setBackgroundMode, setShowImageInfo, setMiniMapOpen, setClearDialogOpen, setPanelNodeId, dialog, setDialog } = editing;
  const { addNodeAt, deleteNodes, deleteConnection } = commands;
  const { zoomTo, resetView, focusNode } = view;
  const { toWorld, viewCenterWorld } = surface;
  const { startReferenceSelection, endReferenceSelection } = reference;

  // Its operations keep their identity, so memoised slot views skip renders that change nothing they show.
  const api = useStableFunctions<CanvasPageApi>({
    projectId,
    title: projectTitle ?? '',
    nodes,
    connections,
    selectedNodeIds,
    selectedConnectionId,
    isSelectingReference: referenceTargetId !== null,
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
    dialog,
    openDialog: setDialog,
    closeDialog: () => setDialog(null),
    openImagePreview: (node, imageId) => setDialog(imagePreviewDialog(node.id, imageId)),
    patchNodeMetadata: (id, patch) => {
      // Settings forms write one field per change: those of one field of one node are one undo step.
      editing.stepKeyRef.current = `${id}\n${Object.keys(patch).sort().join(',')}`;
      setNodes((prev) => prev.map((n) => (n.id === id ? mergeNodeMetadata(n, patch) : n)));
    },
    setNodePrompt: (id, prompt) => drafts.put(id, { prompt }),
    draftNodeMetadata: drafts.put,
    setNodes,
    setConnections,
    replaceNodes: editing.replaceNodes,
    replaceConnections: editing.replaceConnections,
    setViewport: viewControl.setViewport,
    nodesRef: editing.nodesRef,
    connectionsRef: editing.connectionsRef,
    selectedNodeIdsRef: editing.selectedNodeIdsRef,
    viewportRef: editing.viewportRef,
    setSelectedNodeIds,
    setSelectedConnectionId,
    clearTransient(kind) {
      setContextMenu(null);
      if (kind === 'contextMenu') return;
      setSelectedConnectionId(null);
      setSelectionBox(null);
      if (kind === 'selection') return;
      commands.clearTransientState();
      setCreateMenuPoint(null);
    },
    openUploadPicker: (targetNodeId) => uploadPickerRef.current(targetNodeId),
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
    panelNodeId: editing.panelNodeId,
    keepToolbarNode: (id) => {
      if (mayKeepToolbarNode(editing, id)) editing.setToolbarNodeId(id);
    },
    imageSettingsOpen: editing.imageSettingsOpen,
    setImageSettingsOpen: (open) => {
      editing.setImageSettingsFlag(open);
      if (open) editing.setToolbarNodeId(null);
    },
    isTitleEditing: editing.isTitleEditing,
    titleDraft: editing.titleDraft,
    setTitleDraft: editing.setTitleDraft,
    startTitleEditing: () => editing.setTitleEditing(true, projectTitle || t('canvas.projectPage.untitledCanvas')),
    commitTitleEditing: () => {
      const { editing: on, draft } = editing.titleEditRef.current;
      if (!on) return;
      editing.setTitleEditing(false);
      const next = titleAfterEdit(projectTitle ?? '', draft);
      if (next !== undefined && projectId) useCanvasStore.getState().renameProject(projectId, next);
    },
    cancelTitleEditing: () => editing.setTitleEditing(false),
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
    exportCurrentProject: () => exportCurrentProject(projectId, message),
    generation,
    runningNodeIds,
    generateNodeRef,
    collapseBatch: (id) => editing.setExpandedBatches((s) => (s.has(id) ? new Set([...s].filter((x) => x !== id)) : s)),
    message,
  });
  const apiRef = useRef(api);
  apiRef.current = api;
  // Memoised node bodies follow runs and connections through the live api.
  useEffect(() => publishCanvasApi(api));
  useEffect(() => () => publishCanvasApi(null), []);
  return { api, apiRef, generateNodeRef, uploadPickerRef };
}
