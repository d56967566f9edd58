// Window-wide pointer handling for the page's gestures (node drags, boxes, pending connections):
// each sees every move and release in the order given, and a cancel or a lost focus ends it.
import { useEffect } from 'react';

export interface PointerGesture {
  move(e: PointerEvent): void;
  up(e: PointerEvent): void;
  cancel?(): void;
  /** The gesture's frame scheduler, cancelled when the listeners go. */
  frames: { cancel(): void };
}

export function useWindowPointer(gestures: PointerGesture[]) {
  useEffect(() => {
    const onMove = (e: PointerEvent) => gestures.forEach((g) => g.move(e));
    const onUp = (e: PointerEvent) => gestures.forEach((g) => g.up(e));
    const onCancel = () => gestures.forEach((g) => g.cancel?.());
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('blur', onCancel);
    const frames = gestures.map((g) => g.frames);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('blur', onCancel);
      frames.forEach((f) => f.cancel());
    };
  });
}
