import { memo, type CSSProperties } from 'react';

import type { BackgroundMode, ViewTransform } from '../canvas-model/types';
import { useCanvasColors } from './palette';
import { gridGeometry } from './viewportMath';

/** One background layer whose pattern follows the view; no element per cell. */
export const CanvasGrid = memo(function CanvasGrid({ viewport, mode }: { viewport: ViewTransform; mode: BackgroundMode }) {
  const colors = useCanvasColors();
  if (mode === 'blank') return null;
  const g = gridGeometry(viewport);
  const size = `${g.cell}px ${g.cell}px`;
  const position = `${g.offsetX}px ${g.offsetY}px`;
  const style: CSSProperties =
    mode === 'dots'
      ? {
          backgroundImage: `radial-gradient(circle, ${colors.canvas.dot} ${g.dotRadius}px, transparent ${g.dotRadius + 0.2}px)`,
          backgroundSize: size,
          backgroundPosition: position,
        }
      : {
          backgroundImage: `linear-gradient(${colors.canvas.line} 1px, transparent 1px), linear-gradient(90deg, ${colors.canvas.line} 1px, transparent 1px)`,
          backgroundSize: `${size}, ${size}`,
          backgroundPosition: `${position}, ${position}`,
        };
  return <div data-canvas-grid={mode} aria-hidden className="pointer-events-none absolute inset-0" style={{ ...style, opacity: 0.4 }} />;
});
