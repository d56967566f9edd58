// A menu opened at a world point near the window's edge moves back inside the window. The menu
// scales with the view, so the shift is measured on screen and given back in world units.
import { useLayoutEffect, useState, type RefObject } from 'react';

import type { Point } from '../../canvas-model/types';

const margin = 8;

/** How far (screen px) a box must move to lie inside [0, size] with the margin; 0 when it fits or cannot. */
export function shiftInside(start: number, length: number, size: number): number {
  if (length + 2 * margin >= size) return margin - start;
  if (start < margin) return margin - start;
  if (start + length > size - margin) return size - margin - (start + length);
  return 0;
}

export function useInsideWindow(ref: RefObject<HTMLElement | null>, at: Point): Point {
  const [shift, setShift] = useState<Point>({ x: 0, y: 0 });
  useLayoutEffect(() => {
    setShift({ x: 0, y: 0 });
  }, [at.x, at.y]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || shift.x !== 0 || shift.y !== 0) return;
    const r = el.getBoundingClientRect();
    // The world layer's scale: the drawn width over the laid-out width.
    const k = el.offsetWidth > 0 ? r.width / el.offsetWidth : 1;
    if (!(k > 0)) return;
    const dx = shiftInside(r.left, r.width, window.innerWidth);
    const dy = shiftInside(r.top, r.height, window.innerHeight);
    if (dx !== 0 || dy !== 0) setShift({ x: dx / k, y: dy / k });
  }, [ref, at.x, at.y, shift.x, shift.y]);
  return shift;
}
