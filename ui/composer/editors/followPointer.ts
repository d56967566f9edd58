// A drag that follows the pointer over the whole page from a press to its release or cancel.

/** Calls `move` for every pointer move until release; the returned function ends it early. */
export function followPointer(move: (e: PointerEvent) => void, onEnd?: () => void): () => void {
  const stop = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', stop);
    window.removeEventListener('pointercancel', stop);
    onEnd?.();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', stop);
  window.addEventListener('pointercancel', stop);
  return stop;
}
