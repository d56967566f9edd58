// View operations: zooming about the centre, the home view, and flying to a node.
import { useEffect, useRef } from 'react';

import type { EditingState } from './useEditingState';
import type { Surface } from './useSurface';
import type { ViewportControl } from './useViewport';
import { focusFrame, focusTransform, resetTransform, zoomAboutCentre } from './viewportMath';

export function useViewOperations(editing: EditingState, { setViewport, moveView }: ViewportControl, { currentSize }: Surface) {
  const { viewportRef, nodesRef, setSelectedNodeIds, setSelectedConnectionId, setContextMenu } = editing;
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
  return { cancelFocus, zoomTo, resetView, focusNode };
}

export type ViewOperations = ReturnType<typeof useViewOperations>;
