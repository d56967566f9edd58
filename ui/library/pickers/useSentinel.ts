// Whether a marker at the end of a scrolling list is within reach of its scroll area's view,
// so a list asks for more whenever its end can be seen: after a scroll, and also when a first
// page is too short to fill the area.
import { useEffect, useState } from 'react';

export function useSentinel<R extends Element, S extends Element>(reachPx: number, active: boolean) {
  // Elements held as state: a dialog may attach them after its first render.
  const [root, rootRef] = useState<R | null>(null);
  const [sentinel, sentinelRef] = useState<S | null>(null);
  const [inReach, setInReach] = useState(false);
  useEffect(() => {
    if (!active || !root || !sentinel || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => setInReach(entries.some((e) => e.isIntersecting)), { root, rootMargin: `0px 0px ${reachPx}px 0px` });
    observer.observe(sentinel);
    return () => {
      observer.disconnect();
      setInReach(false);
    };
  }, [root, sentinel, reachPx, active]);
  return { rootRef, sentinelRef, inReach };
}
