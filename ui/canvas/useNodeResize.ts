// Resizing a node by its corner: steps reach the nodes at most once per frame; the corner's
// release applies the last, and the page knows meanwhile that a resize is under way.
import { useEffect, useRef } from 'react';

import type { Point } from '../canvas-model/types';
import { createFrameScheduler } from './frameScheduler';
import type { EditingState } from './useEditingState';

export function useNodeResize({ setNodes, setResizing }: EditingState) {
  const resizeFrames = useRef(
    createFrameScheduler<{ id: string; width: number; height: number; position: Point }>(({ id, width, height, position }) =>
      setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, width, height, position } : n))),
    ),
  );
  useEffect(() => {
    const frames = resizeFrames.current;
    return () => frames.cancel();
  }, []);
  return {
    startResize: () => setResizing(true),
    resizeNode: (id: string, width: number, height: number, position: Point) => resizeFrames.current.schedule({ id, width, height, position }),
    endResize: () => {
      resizeFrames.current.flush();
      setResizing(false);
    },
  };
}
