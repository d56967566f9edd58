// The frame of the editors' panels: presses, the wheel and keys inside are not the canvas's.
import type { HTMLAttributes, SyntheticEvent } from 'react';
import { useCanvasColors } from '../../canvas/palette';

export const stopCanvas = (e: SyntheticEvent) => e.stopPropagation();

export function EditorPanelFrame({ className, style, children, ...rest }: HTMLAttributes<HTMLDivElement> & Record<`data-${string}`, unknown>) {
  const colors = useCanvasColors();
  return (
    <div
      {...rest}
      data-canvas-no-zoom
      data-canvas-shortcuts-ignore
      className={`flex flex-col gap-3 rounded-2xl border shadow-xl ${className ?? ''}`}
      style={{ background: colors.node.panel, borderColor: colors.node.stroke, color: colors.node.text, ...style }}
      onMouseDown={stopCanvas}
      onPointerDown={stopCanvas}
      onWheel={stopCanvas}
      onKeyDown={stopCanvas}
    >
      {children}
    </div>
  );
}
