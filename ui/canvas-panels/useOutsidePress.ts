// A press anywhere outside some elements, seen in the capture phase so that views which stop
// their own presses (nodes, the canvas) still close what is open.
import { useEffect, useRef, type RefObject } from 'react';

export function isOutside(target: EventTarget | null, inside: ReadonlyArray<Element | null | undefined>, ignoreSelector?: string): boolean {
  if (!(target instanceof Node)) return true;
  if (inside.some((el) => el?.contains(target))) return false;
  if (ignoreSelector && target instanceof Element && target.closest(ignoreSelector)) return false;
  return true;
}

export function useOutsidePress(active: boolean, refs: ReadonlyArray<RefObject<Element | null>>, onOutside: () => void, ignoreSelector?: string) {
  const latest = useRef({ refs, onOutside, ignoreSelector });
  latest.current = { refs, onOutside, ignoreSelector };
  useEffect(() => {
    if (!active) return undefined;
    const onPress = (e: PointerEvent) => {
      const { refs: current, onOutside: call, ignoreSelector: ignore } = latest.current;
      if (isOutside(e.target, current.map((r) => r.current), ignore)) call();
    };
    window.addEventListener('pointerdown', onPress, true);
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, [active]);
}
