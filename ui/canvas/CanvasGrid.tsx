import { memo, type MutableRefObject } from 'react';

import type { BackgroundMode, ViewTransform } from '../canvas-model/types';
import type { CanvasColors } from './palette';
import { gridGeometry } from './viewportMath';

export interface GridStyle {
  image: string;
  size: string;
  position: string;
}

/** The grid's background values for a view; the surface writes them as the view moves. */
export function gridStyle(view: ViewTransform, mode: Exclude<BackgroundMode, 'blank'>, colors: CanvasColors): GridStyle {
  const g = gridGeometry(view);
  const size = `${g.cell}px ${g.cell}px`;
  const position = `${g.offsetX}px ${g.offsetY}px`;
  if (mode === 'dots') {
    return { image: `radial-gradient(circle, ${colors.canvas.dot} ${g.dotRadius}px, transparent ${g.dotRadius + 0.2}px)`, size, position };
  }
  return {
    image: `linear-gradient(${colors.canvas.line} 1px, transparent 1px), linear-gradient(90deg, ${colors.canvas.line} 1px, transparent 1px)`,
    size: `${size}, ${size}`,
    position: `${position}, ${position}`,
  };
}

/** One background layer whose pattern follows the view; no element per cell. */
export const CanvasGrid = memo(function CanvasGrid({ mode, gridRef }: { mode: BackgroundMode; gridRef: MutableRefObject<HTMLDivElement | null> }) {
  if (mode === 'blank') return null;
  return <div ref={gridRef} data-canvas-grid={mode} aria-hidden className="pointer-events-none absolute inset-0" style={{ opacity: 0.4 }} />;
});
