// The view on screen and the view the page renders for. `viewportRef` is the view on screen;
// `viewport` is the view the page last rendered for (culling, minimap, menus). Gestures move the
// layers directly and hand the view to React when they settle, or sooner when nodes near the
// edge would otherwise be missing and are not mounted yet.
import { useCallback, useEffect, useRef } from 'react';

import type { ViewTransform } from '../canvas-model/types';
import type { ViewPainter } from './CanvasViewport';
import type { EditingState } from './useEditingState';
import { needsRecull } from './viewportMath';

/** Quiet time after the last wheel or fly-to frame before the page takes the view into its state. */
export const viewSettleMs = 150;

export function useViewport({ viewport, viewportRef, setViewportState, surfaceSize }: EditingState) {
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
  // Whether the page's mounted views already hold all that view culls; the page keeps it current.
  const coversRef = useRef<(view: ViewTransform) => boolean>(() => false);
  const sizeRef = useRef(surfaceSize);
  sizeRef.current = surfaceSize;
  // A pan settles at its release (`commitView`), not when the held pointer pauses.
  const moveView = useCallback(
    (v: ViewTransform, settlesWhenQuiet = true) => {
      viewportRef.current = v;
      painterRef.current?.(v, true);
      if (needsRecull(renderedView.current, v, sizeRef.current) && !coversRef.current(v)) {
        renderedView.current = v;
        setViewportState(v);
      }
      clearTimeout(settleTimer.current);
      if (settlesWhenQuiet) settleTimer.current = setTimeout(commitView, viewSettleMs);
    },
    [commitView],
  );
  useEffect(() => () => clearTimeout(settleTimer.current), []);
  return { painterRef, sizeRef, coversRef, commitView, setViewport, moveView };
}

export type ViewportControl = ReturnType<typeof useViewport>;
