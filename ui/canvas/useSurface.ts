// The canvas surface: its element, its measured size, and screen-to-world conversion.
import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';

import type { EditingState } from './useEditingState';
import { screenToWorld, type Size } from './viewportMath';

export function useSurface({ viewportRef, setSurfaceSize }: EditingState, sizeRef: MutableRefObject<Size>, loaded: boolean) {
  const containerRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) setSurfaceSize((s) => (s.width === r.width && s.height === r.height ? s : { width: r.width, height: r.height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [loaded]);
  const currentSize = (): Size => {
    const r = containerRef.current?.getBoundingClientRect();
    return r && r.width > 0 ? { width: r.width, height: r.height } : sizeRef.current;
  };
  const toWorld = useCallback((sx: number, sy: number) => {
    const r = containerRef.current?.getBoundingClientRect();
    return screenToWorld(sx, sy, viewportRef.current, { x: r?.left ?? 0, y: r?.top ?? 0 });
  }, []);
  const viewCenterWorld = () => {
    const r = containerRef.current?.getBoundingClientRect();
    const size = currentSize();
    return toWorld((r?.left ?? 0) + size.width / 2, (r?.top ?? 0) + size.height / 2);
  };
  return { containerRef, currentSize, toWorld, viewCenterWorld };
}

export type Surface = ReturnType<typeof useSurface>;
