// The canvas surface: wheel zoom, panning, the tool swap and routing of presses to the page.
import { useEffect, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent, type MutableRefObject, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';

import type { BackgroundMode, ViewTransform } from '../canvas-model/types';
import { CanvasGrid } from './CanvasGrid';
import { createFrameScheduler } from './frameScheduler';
import { exceedsClickThreshold } from './interactionMath';
import { useCanvasColors } from './palette';
import { wheelZoom } from './viewportMath';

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
  onViewportChange(view: ViewTransform, source: 'pan' | 'wheel'): void;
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
  const frames = useRef(createFrameScheduler<{ view: ViewTransform; source: 'pan' | 'wheel' }>(({ view, source }) => latest.current.onViewportChange(view, source)));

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
      frames.current.cancel();
      stopPan();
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
      <CanvasGrid viewport={viewport} mode={backgroundMode} />
      <div
        data-canvas-world
        className="absolute left-0 top-0"
        style={{
          transform: `translate(${viewport.x}px, ${viewport.y}px) scale(${viewport.k})`,
          transformOrigin: '0 0',
          ['--k' as string]: viewport.k,
          willChange: panning ? 'transform' : undefined,
        }}
      >
        {props.children}
      </div>
      {props.overlay}
    </div>
  );
}
