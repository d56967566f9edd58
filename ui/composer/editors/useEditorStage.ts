// The zoom-and-pan stage the editors share: the image fitted into the viewport (never enlarged),
// zoom 1-4 anchored under the pointer, pan with the middle button or Space + left button.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';

import { anchoredScroll, clampZoom, fitStageMedia, stageLayout, stageZoomMax, stageZoomMin, stageZoomStep, zoomAnchor, type Size, type ZoomAnchor } from './geometry/stage';
import { isTypingTarget } from './editorKeys';

interface Pan {
  pointerId: number;
  x: number;
  y: number;
  left: number;
  top: number;
}

/** Captures the pointer when the engine knows it; a pointer it does not track is simply not captured. */
export function capturePointer(el: Element, pointerId: number) {
  try {
    el.setPointerCapture(pointerId);
  } catch {
    // Not an active pointer: the gesture goes on without capture.
  }
}

function measureViewport(el: HTMLElement) {
  return { outer: { width: el.offsetWidth, height: el.offsetHeight }, client: { width: el.clientWidth, height: el.clientHeight } };
}

export function useEditorStage(media: Size | null, open: boolean) {
  const [viewportEl, setViewportEl] = useState<HTMLDivElement | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);
  // The outer size fits the picture (steady when scroll bars come and go); the client size lays it out.
  const [viewport, setViewport] = useState<{ outer: Size; client: Size } | null>(null);
  const [zoom, setZoom] = useState(1);
  const [isPanning, setPanning] = useState(false);
  const [spacePressed, setSpacePressed] = useState(false);
  const spaceRef = useRef(false);
  const pan = useRef<Pan | null>(null);
  const pendingAnchor = useRef<ZoomAnchor | null>(null);

  useEffect(() => {
    if (!open || !viewportEl) return;
    const read = () => setViewport(measureViewport(viewportEl));
    read();
    const observer = new ResizeObserver(read);
    observer.observe(viewportEl);
    return () => observer.disconnect();
  }, [open, viewportEl]);

  const mediaW = media?.width ?? 0;
  const mediaH = media?.height ?? 0;
  useEffect(() => setZoom(1), [open, mediaW, mediaH]);

  const fitted = fitStageMedia(media, viewport?.outer ?? null);
  const layout = stageLayout(fitted, zoom, viewport?.client ?? { width: 0, height: 0 });
  const live = useRef({ fitted, zoom, viewportEl });
  live.current = { fitted, zoom, viewportEl };

  const zoomTo = useCallback((z: number, point?: { x: number; y: number }) => {
    const { fitted: f, zoom: current, viewportEl: el } = live.current;
    const next = clampZoom(z);
    if (Math.abs(next - current) < 0.001 || f.width === 0 || !el || !stageRef.current) return;
    const box = el.getBoundingClientRect();
    const anchorPoint = point ?? { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    pendingAnchor.current = zoomAnchor(anchorPoint, stageRef.current.getBoundingClientRect(), box);
    setZoom(next);
  }, []);

  // The scroll follows the new layout in the same pass, so the anchored point does not jump.
  useLayoutEffect(() => {
    const anchor = pendingAnchor.current;
    if (!anchor || !viewportEl) return;
    // Scroll bars that came with the zoom changed the client size: lay out again first.
    const now = measureViewport(viewportEl);
    if (viewport && (now.client.width !== viewport.client.width || now.client.height !== viewport.client.height)) {
      setViewport(now);
      return;
    }
    pendingAnchor.current = null;
    const scroll = anchoredScroll(anchor, now.client, layout.zoomed);
    viewportEl.scrollLeft = scroll.left;
    viewportEl.scrollTop = scroll.top;
  }, [zoom, viewportEl, viewport, layout.zoomed]);

  useEffect(() => {
    if (!open || !viewportEl) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.deltaY === 0) return;
      const z = live.current.zoom;
      zoomTo(e.deltaY < 0 ? z * stageZoomStep : z / stageZoomStep, { x: e.clientX, y: e.clientY });
    };
    viewportEl.addEventListener('wheel', onWheel, { passive: false });
    return () => viewportEl.removeEventListener('wheel', onWheel);
  }, [open, viewportEl, zoomTo]);

  useEffect(() => {
    if (!open) return;
    const isSpace = (e: KeyboardEvent) => e.code === 'Space' || e.key === ' ';
    const down = (e: KeyboardEvent) => {
      if (!isSpace(e) || isTypingTarget(e.target)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      const active = document.activeElement;
      // A focused button would take the Space as a press.
      if (active instanceof HTMLElement && active.matches('button, a, [role="button"]')) active.blur();
      spaceRef.current = true;
      setSpacePressed(true);
    };
    const up = (e: KeyboardEvent) => {
      if (!isSpace(e) || !spaceRef.current) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      spaceRef.current = false;
      setSpacePressed(false);
    };
    const blur = () => {
      spaceRef.current = false;
      setSpacePressed(false);
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
      window.removeEventListener('blur', blur);
      blur();
    };
  }, [open]);

  const endPan = useCallback((e: ReactPointerEvent<HTMLDivElement>) => {
    if (!pan.current || pan.current.pointerId !== e.pointerId) return;
    pan.current = null;
    setPanning(false);
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  }, []);

  const panHandlers = {
    onPointerDownCapture: (e: ReactPointerEvent<HTMLDivElement>) => {
      if (!(e.button === 1 || (e.button === 0 && spaceRef.current))) return;
      e.preventDefault();
      e.stopPropagation();
      capturePointer(e.currentTarget, e.pointerId);
      pan.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, left: e.currentTarget.scrollLeft, top: e.currentTarget.scrollTop };
      setPanning(true);
    },
    onPointerMove: (e: ReactPointerEvent<HTMLDivElement>) => {
      const p = pan.current;
      if (!p || p.pointerId !== e.pointerId) return;
      e.currentTarget.scrollLeft = p.left - (e.clientX - p.x);
      e.currentTarget.scrollTop = p.top - (e.clientY - p.y);
    },
    onPointerUp: endPan,
    onPointerCancel: endPan,
    // The middle button's press and click do nothing else: no X11 primary-selection paste, no autoscroll.
    onMouseDownCapture: (e: ReactMouseEvent) => {
      if (e.button === 1) e.preventDefault();
    },
    onMouseUpCapture: (e: ReactMouseEvent) => {
      if (e.button === 1) e.preventDefault();
    },
    onAuxClickCapture: (e: ReactMouseEvent) => {
      if (e.button === 1) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
  };

  const imageScale = media && media.width > 0 ? (fitted.width * zoom) / media.width : 0;
  const viewportStyle: CSSProperties = {
    overflow: zoom > 1 ? 'auto' : 'hidden',
    cursor: isPanning ? 'grabbing' : spacePressed ? 'grab' : undefined,
  };
  return {
    viewportRef: setViewportEl,
    stageRef,
    zoom,
    isPanning,
    spacePressed,
    viewportStyle,
    panHandlers,
    canZoomIn: zoom < stageZoomMax - 0.001 && fitted.width > 0,
    canZoomOut: zoom > stageZoomMin + 0.001,
    imageScale,
    zoomIn: () => zoomTo(zoom * stageZoomStep),
    zoomOut: () => zoomTo(zoom / stageZoomStep),
    resetZoom: () => zoomTo(1),
    contentSize: layout.content,
    stageBox: { left: layout.offset.x, top: layout.offset.y, width: layout.zoomed.width, height: layout.zoomed.height },
    mediaBox: { width: fitted.width, height: fitted.height, transform: `scale(${zoom})`, transformOrigin: '0 0' },
  };
}

export type EditorStageController = ReturnType<typeof useEditorStage>;
export const bindEditorStage = useEditorStage;
