// View operations: zooming about the centre, the home view, and flying to a node.
import { useEffect, useRef } from 'react';

import type { CanvasNode, ViewTransform } from '../canvas-model/types';
import { toolbarRoomAbove } from '../canvas-panels/node-toolbar/toolbarPlacement';
import { focusInArea, freeArea, type Box, type PanelExtent } from './focusArea';
import type { EditingState } from './useEditingState';
import type { Surface } from './useSurface';
import type { ViewportControl } from './useViewport';
import { focusFrame, resetTransform, zoomAboutCentre } from './viewportMath';

const boxOf = (el: Element): Box => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

/** The floating bars as drawn now, and the node's open panel in world units (none when closed). */
function measureRoom(surface: HTMLElement, node: CanvasNode, view: ViewTransform) {
  const root = surface.closest('[data-canvas-page]') ?? surface;
  const bars = (edge: string) => [...root.querySelectorAll(`[data-canvas-bar="${edge}"]`)].map(boxOf);
  const own = boxOf(surface);
  const area = freeArea(own, { top: bars('top'), bottom: bars('bottom'), left: bars('left') });
  const panelEl = surface.querySelector(`[data-node-id="${CSS.escape(node.id)}"] [data-node-panel]`);
  let panel: PanelExtent | null = null;
  if (panelEl) {
    const r = boxOf(panelEl);
    panel = { gap: (r.top - own.top - view.y) / view.k - (node.position.y + node.height), width: (r.right - r.left) / view.k, height: (r.bottom - r.top) / view.k };
  }
  return { area, panel };
}

export function useViewOperations(editing: EditingState, { setViewport, moveView }: ViewportControl, { currentSize, containerRef }: Surface) {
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
    const from = viewportRef.current;
    const size = currentSize();
    const surface = containerRef.current;
    // The node, its toolbar and its open panel go into the room the bars leave, not under them.
    const { area, panel } = surface ? measureRoom(surface, node, from) : { area: { left: 0, top: 0, right: size.width, bottom: size.height }, panel: null };
    const target = focusInArea(node, panel, size, area, toolbarRoomAbove);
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
