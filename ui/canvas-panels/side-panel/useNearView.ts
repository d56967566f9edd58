// Whether an element is on screen or close to it, through one observer shared by every caller,
// so a long list decodes only the pictures of the rows that can be seen.
import { useEffect, useState, type RefObject } from 'react';

type Listener = (visible: boolean) => void;
const listeners = new WeakMap<Element, Listener>();
let observer: IntersectionObserver | null = null;

function sharedObserver(): IntersectionObserver | null {
  if (typeof IntersectionObserver === 'undefined') return null;
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
    },
    { rootMargin: '200px 0px' },
  );
  return observer;
}

/** True once the element has come near the view, and while it stays there; always true without an observer. */
export function useNearView(ref: RefObject<Element | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const el = ref.current;
    const watcher = sharedObserver();
    if (!el || !watcher) return;
    listeners.set(el, setNear);
    watcher.observe(el);
    return () => {
      watcher.unobserve(el);
      listeners.delete(el);
    };
  }, [ref]);
  return near;
}
