// The canvas surface: wheel zoom, panning, the tool swap and routing of presses to the page.
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent, type MutableRefObject, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';

import type { BackgroundMode, ViewTransform } from '../canvas-model/types';
import { CanvasGrid, gridStyle } from './CanvasGrid';
import { createFrameScheduler } from './frameScheduler';
import { exceedsClickThreshold } from './interactionMath';
import { useCanvasColors } from './palette';
import { isFarView, legibilityScale, legibilityStep, legibilitySteps, wheelZoom } from './viewportMath';

export type CanvasTool = 'select' | 'pan';

// Widget-set popups and our own opted-out elements keep the wheel to themselves.
const noZoomSelector =
  '[data-canvas-no-zoom], .ant-modal-root, .ant-popover, .ant-dropdown, .ant-select-dropdown, .ant-picker-dropdown, textarea';
const ignorePressSelector = '[data-canvas-no-zoom], [data-connection-create-menu]';

const inside = (target: EventTarget | null, selector: string) => target instanceof Element && target.closest(selector) !== null;

function isEditableFocus(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

// Loading and error states scale their sizes by --legible, set per legibility step through the
// world layer's data attribute: only those elements restyle, and only when a step is crossed.
let legibilityRulesAdded = false;
function addLegibilityRules() {
  if (legibilityRulesAdded || typeof document === 'undefined') return;
  legibilityRulesAdded = true;
  const rules = ['.canvas-legible { --legible: 1; }'];
  for (let i = 1; i <= legibilitySteps; i += 1) rules.push(`[data-canvas-world][data-legibility="${i}"] .canvas-legible { --legible: ${legibilityScale(i)}; }`);
  const style = document.createElement('style');
  style.dataset.canvasLegibility = '';
  style.textContent = rules.join('\n');
  document.head.appendChild(style);
}

/** Writes a view onto the surface's layers directly; `moving` while a gesture runs. */
export type ViewPainter = (view: ViewTransform, moving?: boolean) => void;

export interface ViewportPanState {
  isPanning: boolean;
  startX: number;
  startY: number;
  initialX: number;
  initialY: number;
  hasMoved: boolean;
  startedOnBackground: boolean;
}

export interface CanvasViewportProps {
  containerRef: MutableRefObject<HTMLDivElement | null>;
  viewport: ViewTransform;
  /** The latest proposed transform, so that events between frames compose. */
  viewportRef: MutableRefObject<ViewTransform>;
  tool: CanvasTool;
  backgroundMode?: BackgroundMode;
  /** Called at most once per frame while the view moves; the layers already show `view`. */
  onViewportChange(view: ViewTransform, source: 'pan' | 'wheel'): void;
  /** A pan was released: the view will not move again until the next gesture. */
  onViewportSettle?(): void;
  /** Receives the painter, so that the page can move the layers without rendering. */
  painterRef?: MutableRefObject<ViewPainter | null>;
  onCanvasMouseDown(event: ReactPointerEvent<HTMLDivElement>): void;
  onCanvasDeselect(): void;
  onCanvasDoubleClick(event: ReactMouseEvent<HTMLDivElement>): void;
  onContextMenu(event: ReactMouseEvent<HTMLDivElement>): void;
  onDrop(event: DragEvent<HTMLDivElement>): void;
  children?: ReactNode;
  /** Screen-placed content above the world layer (minimap, menus, slots). */
  overlay?: ReactNode;
}

export function CanvasViewport(props: CanvasViewportProps) {
  const { containerRef, viewport, tool, backgroundMode = 'lines' } = props;
  const colors = useCanvasColors();
  const latest = useRef(props);
  latest.current = props;
  const [keys, setKeys] = useState({ ctrl: false, space: false });
  const keysRef = useRef(keys);
  keysRef.current = keys;
  const [panning, setPanning] = useState(false);
  const pan = useRef<ViewportPanState | null>(null);
  const colorsRef = useRef(colors);
  colorsRef.current = colors;
  const worldRef = useRef<HTMLDivElement | null>(null);
  const gridRef = useRef<HTMLDivElement | null>(null);
  const painted = useRef({
    transform: '',
    step: -1,
    far: false,
    moving: false,
    grid: { image: '', size: '', inset: '', transform: '' },
    gridOf: { element: null as HTMLDivElement | null, mode: '' as BackgroundMode | '', colors: null as unknown },
  });

  // The world layer and the grid follow the view without React: a pan frame writes two
  // transforms, a zoom also the grid's cell, and node views stay untouched.
  const paint = useRef<ViewPainter>((view, moving = false) => {
    const world = worldRef.current;
    const last = painted.current;
    if (world) {
      const transform = `translate(${view.x}px, ${view.y}px) scale(${view.k})`;
      if (transform !== last.transform) world.style.transform = last.transform = transform;
      const step = legibilityStep(view.k);
      if (step !== last.step) {
        last.step = step;
        if (step === 0) delete world.dataset.legibility;
        else world.dataset.legibility = String(step);
      }
      // Far out the details leave through the stylesheet: crossing the line renders nothing.
      const far = isFarView(view.k);
      if (far !== last.far) {
        last.far = far;
        if (far) world.dataset.far = '';
        else delete world.dataset.far;
      }
      if (moving !== last.moving) {
        last.moving = moving;
        world.style.willChange = moving ? 'transform' : '';
      }
    }
    const grid = gridRef.current;
    const { backgroundMode: mode = 'lines' } = latest.current;
    if (grid && mode !== 'blank') {
      // A new grid element, mode or palette starts from an unwritten style.
      const of = last.gridOf;
      if (of.element !== grid || of.mode !== mode || of.colors !== colorsRef.current) {
        last.gridOf = { element: grid, mode, colors: colorsRef.current };
        last.grid = { image: '', size: '', inset: '', transform: '' };
      }
      const g = gridStyle(view, mode, colorsRef.current);
      if (g.image !== last.grid.image) grid.style.backgroundImage = g.image;
      if (g.size !== last.grid.size) grid.style.backgroundSize = g.size;
      if (g.inset !== last.grid.inset) grid.style.inset = g.inset;
      if (g.transform !== last.grid.transform) grid.style.transform = g.transform;
      last.grid = g;
    }
  });
  if (props.painterRef) props.painterRef.current = paint.current;
  const frames = useRef(
    createFrameScheduler<{ view: ViewTransform; source: 'pan' | 'wheel' }>(({ view, source }) => {
      paint.current(view, true);
      latest.current.onViewportChange(view, source);
    }),
  );
  useEffect(addLegibilityRules, []);
  // After every render: the layers show the latest view (React writes none of these values).
  useLayoutEffect(() => {
    paint.current(latest.current.viewportRef.current ?? latest.current.viewport, painted.current.moving);
  });

  // Non-passive, so that the page neither scrolls nor zooms under the canvas.
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (inside(e.target, noZoomSelector)) return;
      e.preventDefault();
      const box = el.getBoundingClientRect();
      const base = latest.current.viewportRef.current ?? latest.current.viewport;
      const next = wheelZoom(base, e.deltaY, e.clientX - box.left, e.clientY - box.top);
      latest.current.viewportRef.current = next;
      frames.current.schedule({ view: next, source: 'wheel' });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [containerRef]);

  useEffect(() => {
    const stopPan = () => {
      if (!pan.current) return;
      pan.current = null;
      setPanning(false);
      document.documentElement.style.cursor = '';
    };
    const onMove = (e: PointerEvent) => {
      const p = pan.current;
      if (!p) return;
      const dx = e.clientX - p.startX;
      const dy = e.clientY - p.startY;
      if (exceedsClickThreshold(dx, dy)) p.hasMoved = true;
      const next = { x: p.initialX + dx, y: p.initialY + dy, k: (latest.current.viewportRef.current ?? latest.current.viewport).k };
      latest.current.viewportRef.current = next;
      frames.current.schedule({ view: next, source: 'pan' });
    };
    const onUp = () => {
      const p = pan.current;
      if (!p) return;
      frames.current.flush();
      stopPan();
      latest.current.onViewportSettle?.();
      if (!p.hasMoved && p.startedOnBackground) latest.current.onCanvasDeselect();
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === 'Control') setKeys((k) => (k.ctrl ? k : { ...k, ctrl: true }));
      if (e.code === 'Space' && !isEditableFocus()) {
        e.preventDefault();
        setKeys((k) => (k.space ? k : { ...k, space: true }));
      }
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.code === 'Space') {
        if (!isEditableFocus()) e.preventDefault();
        setKeys((k) => ({ ...k, space: false }));
      }
      if (e.key === 'Control') setKeys((k) => ({ ...k, ctrl: false }));
    };
    const onBlur = () => {
      setKeys({ ctrl: false, space: false });
      frames.current.flush();
      if (pan.current) {
        stopPan();
        latest.current.onViewportSettle?.();
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', onBlur);
    const scheduler = frames.current;
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('blur', onBlur);
      scheduler.cancel();
      document.documentElement.style.cursor = '';
    };
  }, []);

  const swapped = (held: boolean): CanvasTool => (held ? (tool === 'pan' ? 'select' : 'pan') : tool);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (inside(e.target, ignorePressSelector)) return;
    const background = !inside(e.target, '[data-node-id], [data-connection-id]');
    const effective = swapped(e.ctrlKey || keysRef.current.space);
    if (e.button === 1 || (e.button === 0 && background && effective === 'pan')) {
      e.preventDefault();
      e.currentTarget.setPointerCapture?.(e.pointerId);
      const base = latest.current.viewportRef.current ?? viewport;
      pan.current = { isPanning: true, startX: e.clientX, startY: e.clientY, initialX: base.x, initialY: base.y, hasMoved: false, startedOnBackground: background };
      setPanning(true);
      document.documentElement.style.cursor = 'grabbing';
      return;
    }
    if (e.button === 0 && background && effective === 'select') {
      e.preventDefault();
      e.currentTarget.setPointerCapture?.(e.pointerId);
      props.onCanvasMouseDown(e);
    }
  };

  const cursor = panning ? 'grabbing' : swapped(keys.ctrl || keys.space) === 'pan' ? 'grab' : 'default';

  return (
    <div
      ref={containerRef}
      data-canvas-surface
      className="relative h-full w-full overflow-hidden select-none"
      style={{ background: colors.canvas.background, cursor, touchAction: 'none' }}
      onPointerDown={onPointerDown}
      // Middle-button presses would otherwise paste the primary selection or autoscroll.
      onMouseDown={(e) => e.button === 1 && e.preventDefault()}
      onAuxClick={(e) => e.button === 1 && e.preventDefault()}
      onDoubleClick={(e) => {
        if (inside(e.target, '[data-canvas-no-zoom], [data-node-id], [data-connection-id], [data-connection-create-menu]')) return;
        props.onCanvasDoubleClick(e);
      }}
      onContextMenu={props.onContextMenu}
      onDragOver={(e) => e.preventDefault()}
      onDrop={props.onDrop}
    >
      <CanvasGrid gridRef={gridRef} mode={backgroundMode} />
      <div ref={worldRef} data-canvas-world className="absolute left-0 top-0" style={{ transformOrigin: '0 0' }}>
        {props.children}
      </div>
      {props.overlay}
    </div>
  );
}
