import { memo, type MutableRefObject } from 'react';

import type { BackgroundMode, ViewTransform } from '../canvas-model/types';
import type { CanvasColors } from './palette';
import { gridGeometry } from './viewportMath';

export interface GridStyle {
  image: string;
  size: string;
  /** The layer reaches one cell past the surface on every side... */
  inset: string;
  /** ...and a pan only moves it by the pattern's offset: compositing, no repaint of the pattern. */
  transform: string;
}

/** The grid's style values for a view; the surface writes them as the view moves. */
export function gridStyle(view: ViewTransform, mode: Exclude<BackgroundMode, 'blank'>, colors: CanvasColors): GridStyle {
  const g = gridGeometry(view);
  const size = `${g.cell}px ${g.cell}px`;
  // The layer starts one cell before the surface, so the offset that lines its pattern up with
  // the view is the positive remainder.
  const shift = (offset: number) => (((offset % g.cell) + g.cell) % g.cell) || 0;
  const inset = `${-g.cell}px`;
  const transform = `translate(${shift(g.offsetX)}px, ${shift(g.offsetY)}px)`;
  if (mode === 'dots') {
    return { image: `radial-gradient(circle, ${colors.canvas.dot} ${g.dotRadius}px, transparent ${g.dotRadius + 0.2}px)`, size, inset, transform };
  }
  return {
    image: `linear-gradient(${colors.canvas.line} 1px, transparent 1px), linear-gradient(90deg, ${colors.canvas.line} 1px, transparent 1px)`,
    size: `${size}, ${size}`,
    inset,
    transform,
  };
}

/** One background layer whose pattern follows the view; no element per cell. */
export const CanvasGrid = memo(function CanvasGrid({ mode, gridRef }: { mode: BackgroundMode; gridRef: MutableRefObject<HTMLDivElement | null> }) {
  if (mode === 'blank') return null;
  return <div ref={gridRef} data-canvas-grid={mode} aria-hidden className="pointer-events-none absolute inset-0" style={{ opacity: 0.4, willChange: 'transform' }} />;
});
