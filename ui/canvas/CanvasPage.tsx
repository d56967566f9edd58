// The page of one canvas project. It composes: the editing state, the view, the gestures, the
// keyboard map and the page api each come from their own hook beside this file; the page lays
// out the side-panel slot, the top bar, the viewport with its layers, the menus and the slots.
import { Modal } from 'antd';
import { useEffect, useLayoutEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useParams } from 'react-router-dom';

import { registerE2EHook } from '../app/e2eHooks';
import { CanvasDialogs } from '../canvas-panels/dialogs/CanvasDialogs';
import { CanvasContextMenu, ConnectionCreateMenu, CreateNodeMenu, type CanvasContextMenuState } from '../canvas-panels/menus/CanvasMenus';
import type { NodeReference } from '../canvas-model/nodeReferences';
import type { CanvasNode, NodeMetadata } from '../canvas-model/types';
import './canvas.css';
import type { CanvasDialog } from './canvasDialogs';
import { CanvasLoadingPlaceholder } from './CanvasLoadingPlaceholder';
import { CanvasViewport } from './CanvasViewport';
import { ConnectionLayer, DragConnectionLayer, SelectionBoxView } from './ConnectionLayer';
import { useGenerationRuns } from './generation/useGenerationRuns';
import { useCanvasInput } from './input/useCanvasInput';
import { MentionReferencesContext } from './mentionReferencesContext';
import { MiniMap } from './MiniMap';
import { contextMenuNodeActions } from './node-actions/nodeActions';
import { NodeDraftsContext } from './nodeDrafts';
import { NodeViewsLayer, pluginScaleFor } from './NodeViewsLayer';
import { useNodeViewHandlers, useSlotRenderers } from './nodeViewHandlers';
import { usePageApi, type CanvasPageApi } from './pageApi';
import { useCanvasColors } from './palette';
import { enableRenderStats, markPageCommitted, markPageEffectsEnd, markPageEffectsStart, markPageRender } from './renderStats';
import { useBoxSelection } from './useBoxSelection';
import { useConnecting } from './useConnecting';
import { useDerivedLists } from './useDerivedLists';
import { useEditingState } from './useEditingState';
import { useNodeCommands } from './useNodeCommands';
import { useNodeDrag } from './useNodeDrag';
import { useNodeResize } from './useNodeResize';
import { usePageDrafts } from './usePageDrafts';
import { usePageSession } from './usePageSession';
import { useReferenceSelection } from './useReferenceSelection';
import { servedToolbarNodeId } from './toolbarNode';
import { useSurface } from './useSurface';
import { useViewOperations } from './useViewOperations';
import { useViewport } from './useViewport';
import { useWindowPointer } from './useWindowPointer';

export type { CanvasPageApi } from './pageApi';

/** Where later work plugs in. Every slot is optional; empty slots render nothing. */
export interface CanvasSlots {
  topBar?(api: CanvasPageApi): ReactNode;
  toolbar?(api: CanvasPageApi): ReactNode;
  sidePanel?(api: CanvasPageApi): ReactNode;
  zoomControls?(api: CanvasPageApi): ReactNode;
  /** Mounted with the page; `node` is the node to serve, if any. */
  nodeToolbar?(api: CanvasPageApi, node: CanvasNode | undefined): ReactNode;
  /**
   * The panel under the panel node; it gets the page's node (typed text still waiting is read with
   * `useDraftedNode`) and the node's mention references with it.
   */
  nodePanel?(api: CanvasPageApi, node: CanvasNode, mentionReferences: readonly NodeReference[]): ReactNode;
  configNodeContent?(api: CanvasPageApi, node: CanvasNode): ReactNode;
  contextMenuItems?(api: CanvasPageApi, menu: CanvasContextMenuState, close: () => void): ReactNode;
  /** The open dialog's view; nothing (null or undefined) leaves the kind to the default dialogs. */
  dialogs?(api: CanvasPageApi, dialog: CanvasDialog): ReactNode;
  /** Extra metadata of new config nodes (model, size, count from the AI settings). */
  configNodeExtras?(): NodeMetadata;
  /** The host plug-in views are given; the same object on every call (node views are memoised). */
  pluginHost?(api: CanvasPageApi): unknown;
  /** Called once the page mounts, before its project has loaded; the page does not wait for it. */
  pageMounted?(): void;
}

// Outside reference selection the layer needs no other nodes than its own.
const noNodes: readonly CanvasNode[] = [];

export function CanvasPage({ slots = {} }: { slots?: CanvasSlots }) {
  markPageRender();
  useEffect(markPageEffectsStart);
  const { id: routeId } = useParams();
  const { t } = useTranslation();
  const colors = useCanvasColors();

  const editing = useEditingState();
  const viewControl = useViewport(editing);
  const { setPanelNodeId, setSelectedNodeIds, setSelectedConnectionId, setExpandedBatches } = editing;
  const { runs: generation, runningNodeIds } = useGenerationRuns({
    nodesRef: editing.nodesRef,
    connectionsRef: editing.connectionsRef,
    setNodes: editing.setNodes,
    setConnections: editing.setConnections,
    focusRunNode(id) {
      setSelectedNodeIds(new Set([id]));
      setSelectedConnectionId(null);
      setPanelNodeId(id);
    },
    closePanel: (id) => setPanelNodeId((p) => (p === id ? null : p)),
    collapseBatch: (id) => setExpandedBatches((s) => (s.has(id) ? new Set([...s].filter((x) => x !== id)) : s)),
  });
  const session = usePageSession(routeId, editing, viewControl, generation.hasLiveRun);
  const surface = useSurface(editing, viewControl.sizeRef, session.loaded);
  const view = useViewOperations(editing, viewControl, surface);
  const commands = useNodeCommands(editing, surface, session, slots.configNodeExtras, generation.forgetRunningNode);
  const drag = useNodeDrag(editing, surface, commands, view);
  const resize = useNodeResize(editing);
  const connecting = useConnecting(editing, surface, commands);
  const box = useBoxSelection(editing, surface);
  useWindowPointer([drag.gesture, box.gesture, connecting.gesture]);
  const reference = useReferenceSelection(editing);
  const lists = useDerivedLists(editing, drag.draggedIds);
  viewControl.coversRef.current = lists.covers;
  const drafts = usePageDrafts(editing, routeId, session.loadedId);
  const { api, apiRef, generateNodeRef, uploadPickerRef } = usePageApi({ editing, session, commands, view, surface, reference, generation, runningNodeIds, drafts, viewControl });
  const { nodeHandlers, connectionHandlers } = useNodeViewHandlers({ editing, drag, resize, connecting, reference, generation, apiRef });
  const input = useCanvasInput(apiRef, uploadPickerRef);
  const { renderPanel, renderNodeContent } = useSlotRenderers(slots, apiRef);

  useEffect(() => {
    slots.pageMounted?.();
    enableRenderStats();
    registerE2EHook('canvasPage', apiRef);
    registerE2EHook('generateNodeRef', generateNodeRef);
  }, []);

  useLayoutEffect(markPageCommitted);
  useEffect(markPageEffectsEnd);

  if (!session.loaded) return <CanvasLoadingPlaceholder />;

  const { nodes, viewport, selectedNodeIds, pendingConnection, connectionTargetId, referenceTargetId, contextMenu, setContextMenu, createMenuPoint, setCreateMenuPoint } = editing;
  const { nodeById, focusNodeId, related } = lists;
  const { deleteNodes, deleteConnection } = commands;
  const pendingNode = pendingConnection ? nodeById.get(pendingConnection.nodeId) : undefined;
  const refMode = referenceTargetId !== null;
  const toolbarNode = nodeById.get(servedToolbarNodeId(editing) ?? '');
  const menuNode = contextMenu?.type === 'node' && contextMenu.nodeId ? nodeById.get(contextMenu.nodeId) : undefined;

  return (
    <div data-canvas-page={session.loadedId} className="flex h-full w-full">
      {slots.sidePanel?.(api)}
      <section className="relative h-full min-w-0 flex-1">
        <CanvasViewport
          containerRef={surface.containerRef}
          viewport={viewport}
          viewportRef={editing.viewportRef}
          painterRef={viewControl.painterRef}
          tool={editing.canvasTool}
          backgroundMode={editing.backgroundMode}
          onViewportChange={(v, source) => {
            view.cancelFocus();
            viewControl.moveView(v, source !== 'pan');
            if (contextMenu) setContextMenu(null);
          }}
          onViewportSettle={viewControl.commitView}
          onCanvasMouseDown={box.beginBoxSelection}
          onCanvasDeselect={commands.clearTransientState}
          onCanvasDoubleClick={(e) => {
            if (refMode) return;
            setContextMenu(null);
            setCreateMenuPoint(surface.toWorld(e.clientX, e.clientY));
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            setContextMenu(null);
          }}
          onDrop={input.dropFilesOnCanvas}
          overlay={
            <>
              {slots.topBar?.(api)}
              {slots.toolbar?.(api)}
              {slots.nodeToolbar?.(api, toolbarNode)}
              {slots.zoomControls?.(api)}
              {editing.miniMapOpen && <MiniMap nodes={nodes} viewport={viewport} viewportSize={editing.surfaceSize} onViewportChange={viewControl.setViewport} />}
              {refMode && (
                <button
                  type="button"
                  data-canvas-no-zoom
                  className="absolute left-1/2 top-4 z-50 -translate-x-1/2 rounded-full border border-border bg-background px-4 py-1.5 text-sm shadow"
                  onClick={reference.endReferenceSelection}
                >
                  {t('canvas.references.selectingHint')}
                </button>
              )}
              {contextMenu && (
                <CanvasContextMenu
                  menu={contextMenu}
                  canCaptureVideoFrame={menuNode?.type === 'video' && typeof menuNode.metadata.content === 'string' && menuNode.metadata.content !== ''}
                  {...contextMenuNodeActions(api, contextMenu.type === 'node' ? contextMenu.nodeId : undefined)}
                  extraItems={slots.contextMenuItems?.(api, contextMenu, () => setContextMenu(null))}
                  onDelete={() => (contextMenu.type === 'node' && contextMenu.nodeId ? deleteNodes([contextMenu.nodeId]) : contextMenu.connectionId && deleteConnection(contextMenu.connectionId))}
                  onClose={() => setContextMenu(null)}
                />
              )}
            </>
          }
        >
          <ConnectionLayer
            connections={lists.visibleConnections}
            nodeById={nodeById}
            activeIds={lists.activeConnectionIds}
            colors={colors}
            handlers={connectionHandlers}
            pending={pendingConnection ? { node: pendingNode, handle: pendingConnection, mouseWorld: editing.mousePoint, target: connectionTargetId ? nodeById.get(connectionTargetId) : undefined } : undefined}
          />
          <DragConnectionLayer />
          <NodeDraftsContext.Provider value={drafts}>
            <MentionReferencesContext.Provider value={lists.mentionReferencesOf}>
            <NodeViewsLayer
              visibleNodes={lists.visibleNodes}
              nodes={refMode ? nodes : noNodes}
              pluginScale={pluginScaleFor(lists.visibleNodes, viewport.k)}
              selectedNodeIds={selectedNodeIds}
              relatedIds={related.nodesSet}
              focusNodeId={focusNodeId}
              connectionTargetId={connectionTargetId}
              isConnecting={pendingConnection !== null}
              referenceTargetId={referenceTargetId}
              feedingIds={reference.feedingIds}
              panelNodeId={editing.panelNodeId}
              panelHidden={editing.resizing || editing.selectionBox !== null}
              groupChildCounts={lists.groupChildCounts}
              groupDropTargetId={editing.groupDropTargetId}
              expandedBatches={editing.expandedBatches}
              showImageInfo={editing.showImageInfo}
              colors={colors}
              handlers={nodeHandlers}
              pluginHost={slots.pluginHost?.(api)}
              renderPanel={renderPanel}
              renderNodeContent={renderNodeContent}
            />
            </MentionReferencesContext.Provider>
          </NodeDraftsContext.Provider>
          {editing.selectionBox && <SelectionBoxView box={editing.selectionBox} k={viewport.k} colors={colors} />}
          {createMenuPoint && (
            <CreateNodeMenu
              position={createMenuPoint}
              onCreate={(type) => {
                commands.addNodeAt(type, createMenuPoint);
                setCreateMenuPoint(null);
              }}
              onClose={() => setCreateMenuPoint(null)}
            />
          )}
          {editing.connectionDrop && (
            <ConnectionCreateMenu
              pending={editing.connectionDrop}
              onCreate={connecting.createConnectedNode}
              onClose={connecting.closeConnectionMenu}
            />
          )}
        </CanvasViewport>
        {input.fileInput}
      </section>
      <Modal
        open={editing.clearDialogOpen}
        title={t('canvas.projectPage.clearTitle')}
        okText={t('canvas.projectPage.clear')}
        okButtonProps={{ danger: true }}
        cancelText={t('common.cancel')}
        onOk={commands.clearCanvas}
        onCancel={() => editing.setClearDialogOpen(false)}
      >
        {t('canvas.projectPage.clearDescription')}
      </Modal>
      {editing.dialog && (slots.dialogs?.(api, editing.dialog) ?? <CanvasDialogs api={api} dialog={editing.dialog} />)}
    </div>
  );
}
