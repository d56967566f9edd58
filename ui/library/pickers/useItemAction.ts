// A card in a reused grid slot shows another prompt at every scroll. Its buttons do not depend on
// the prompt, only their press does: with a handler that reads the prompt shown when it runs, a
// button built once is handed back unchanged, and the widget set skips rendering it again.
import { useCallback, useLayoutEffect, useRef } from 'react';

/** Calls `action` with the item shown when it runs; the same function while `action` stays. */
export function useItemAction<T>(item: T, action: ((item: T) => void) | undefined): () => void {
  const shown = useRef(item);
  useLayoutEffect(() => {
    shown.current = item;
  }, [item]);
  return useCallback(() => action?.(shown.current), [action]);
}
