// Box selection on empty canvas: a press starts the box (shift adds to the selection), frames
// grow it and select what it holds, the release or a lost button ends it.
import { useRef } from 'react';

import { createFrameScheduler } from './frameScheduler';
import { nodesInBox } from './interactionMath';
import type { EditingState } from './useEditingState';
import type { Surface } from './useSurface';
import type { PointerGesture } from './useWindowPointer';

export interface SelectionBox {
  startWorldX: number;
  startWorldY: number;
  currentWorldX: number;
  currentWorldY: number;
  additive: boolean;
  initialSelectedNodeIds: string[];
}

export function useBoxSelection(editing: EditingState, { toWorld }: Surface) {
  const { boxRef, nodesRef, dropRef, referenceTargetRef, selectedNodeIdsRef, setSelectionBox, setSelectedNodeIds, setSelectedConnectionId } = editing;
  const { setContextMenu, setCreateMenuPoint, setHoveredNodeId, setToolbarNodeId, setPanelNodeId, setConnectionDrop, setPendingConnection } = editing;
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

  const gesture: PointerGesture = {
    move(e) {
      if (!boxRef.current) return;
      if (e.buttons === 0) endBox();
      else boxFrames.current.schedule({ x: e.clientX, y: e.clientY });
    },
    up: () => endBox(),
    cancel: () => endBox(),
    frames: boxFrames.current,
  };

  return { gesture, beginBoxSelection };
}
