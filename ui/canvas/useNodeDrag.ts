// Dragging nodes: the press picks the selection, frames move the views on the page without a
// render, and the drop writes the positions once and settles the nodes into groups.
import { useLayoutEffect, useRef } from 'react';

import { holdProjectWrites } from '../canvas-model/canvasStore';
import { findGroupUnderSelection } from '../canvas-model/geometry';
import { clearDragPaint, collectDragPaint, shifted, writeDrag, type DragPaint } from './dragPaint';
import { createFrameScheduler } from './frameScheduler';
import { applyDragOffset, dragStartPositions, exceedsClickThreshold, selectionAfterPress, settleDrop, type DragStart } from './interactionMath';
import type { EditingState } from './useEditingState';
import type { NodeCommands } from './useNodeCommands';
import type { Surface } from './useSurface';
import type { ViewOperations } from './useViewOperations';
import type { PointerGesture } from './useWindowPointer';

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

export function useNodeDrag(editing: EditingState, { containerRef }: Surface, { openPanelFor }: NodeCommands, { focusNode, cancelFocus }: ViewOperations) {
  const { nodesRef, connectionsRef, selectedNodeIdsRef, viewportRef, referenceTargetRef, replaceNodes, setDraggingNodes, setGroupDropTargetId } = editing;
  const { setSelectedNodeIds, setContextMenu, setHoveredNodeId, setSelectedConnectionId, setToolbarNodeId } = editing;
  const pressSelection = useRef<Set<string> | null>(null);
  const drag = useRef<NodeDragState | null>(null);
  const dragPaint = useRef<DragPaint | null>(null);
  const dragPaintToClear = useRef<DragPaint | null>(null);
  const groupDropTargetRef = useRef<string | null>(null);
  const releaseWrites = useRef<(() => void) | null>(null);

  // After the drop's render, before it is painted: the views stand at their new positions.
  useLayoutEffect(() => {
    const p = dragPaintToClear.current;
    if (!p) return;
    dragPaintToClear.current = null;
    clearDragPaint(p, nodesRef.current);
  });

  // A drag frame moves the dragged views and their connections on the page; no state changes,
  // so nothing renders until the drop (the group under the selection is state, set on change).
  const dragFrames = useRef(
    createFrameScheduler<{ dx: number; dy: number }>(({ dx, dy }) => {
      const d = drag.current;
      if (!d) return;
      d.offset = { dx, dy };
      const p = (dragPaint.current ??= collectDragPaint(containerRef.current, d.initialSelectedNodes, nodesRef.current, connectionsRef.current));
      writeDrag(p, dx, dy);
      const movers = p.movers.map((n) => shifted(p, n, dx, dy));
      const group = findGroupUnderSelection([...p.starts.keys()], [...p.groups, ...movers])?.id ?? null;
      if (group !== groupDropTargetRef.current) {
        groupDropTargetRef.current = group;
        setGroupDropTargetId(group);
      }
    }),
  );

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
      replaceNodes(settled);
      if (paint) dragPaintToClear.current = paint;
    } else if (paint) clearDragPaint(paint, nodesRef.current);
    setDraggingNodes(false);
    if (!d.hasMoved && point && selectedNodeIdsRef.current.size <= 1) {
      const node = nodesRef.current.find((n) => n.id === d.pressedId);
      if (node) {
        openPanelFor(node);
        if (k < 0.45) focusNode(node.id);
      }
    }
  };

  const selectNodeOnPress = (e: React.PointerEvent, id: string) => {
    if (e.button === 1 || referenceTargetRef.current) return;
    setContextMenu(null);
    setHoveredNodeId(null);
    setSelectedConnectionId(null);
    const toggle = e.button === 0 && (e.shiftKey || e.ctrlKey || e.metaKey);
    const next = selectionAfterPress(selectedNodeIdsRef.current, id, toggle);
    setSelectedNodeIds(next);
    setToolbarNodeId(next.size === 1 && next.has(id) ? id : null);
    pressSelection.current = next;
  };

  const beginNodeDrag = (e: React.PointerEvent, id: string) => {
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

  const gesture: PointerGesture = {
    move(e) {
      const d = drag.current;
      if (!d) return;
      const dx = e.clientX - d.startX;
      const dy = e.clientY - d.startY;
      if (!d.hasMoved && exceedsClickThreshold(dx, dy)) d.hasMoved = true;
      if (d.hasMoved) {
        const k = viewportRef.current.k;
        dragFrames.current.schedule({ dx: dx / k, dy: dy / k });
      }
    },
    up: (e) => endNodeDrag({ x: e.clientX, y: e.clientY }),
    cancel: () => endNodeDrag(),
    frames: dragFrames.current,
  };

  /** The nodes a drag in progress moves, or undefined between drags. */
  const draggedIds = () => (drag.current ? new Set(drag.current.initialSelectedNodes.map((s) => s.id)) : undefined);
  const isDragging = () => drag.current !== null;

  return { gesture, selectNodeOnPress, beginNodeDrag, draggedIds, isDragging };
}
