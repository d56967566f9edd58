// The brush outline over the mask stage. It follows the pointer on its own, so a pointer move
// renders this ring again rather than the whole dialog.
import { forwardRef, useImperativeHandle, useState } from 'react';

export interface StagePoint {
  x: number;
  y: number;
}

export interface BrushRingHandle {
  /** Where the pointer is over the stage, or null once it has left. */
  follow(point: StagePoint | null): void;
}

interface BrushRingProps {
  /** Where a brush-size drag started: the ring stays there, amber, with the size in it. */
  anchor: StagePoint | null;
  diameter: number;
  label: string | null;
}

export const BrushRing = forwardRef<BrushRingHandle, BrushRingProps>(function BrushRing({ anchor, diameter, label }, ref) {
  const [pointer, setPointer] = useState<StagePoint | null>(null);
  useImperativeHandle(ref, () => ({ follow: setPointer }), []);
  const at = anchor ?? pointer;
  if (!at) return null;
  return (
    <div
      data-brush-preview
      style={{
        position: 'absolute',
        left: at.x - diameter / 2,
        top: at.y - diameter / 2,
        width: diameter,
        height: diameter,
        borderRadius: '50%',
        border: `2px solid ${anchor ? '#f59e0b' : '#fff'}`,
        boxShadow: '0 0 0 1px rgba(0,0,0,.45)',
        pointerEvents: 'none',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        color: '#fff',
        fontSize: 12,
        textShadow: '0 0 3px #000',
      }}
    >
      {label}
    </div>
  );
});
