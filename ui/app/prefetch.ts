// Work that may use the time after the first page is on screen (the user reads or types),
// never before it: `shown` resolves once the page the user sees no longer waits.
import { useEffect } from 'react';

let shownNow = () => {};
/** Resolves once the first page the user stays on (the sign-in page or one behind the gate) has mounted. */
export const firstPageShown = new Promise<void>((resolve) => (shownNow = resolve));

/** Marks the first page shown; pages the gate may still send elsewhere do not call it. */
export function useMarkPageShown(): void {
  useEffect(() => shownNow(), []);
}

export function prefetchWhenShown(shown: Promise<void>, work: () => void): void {
  if (typeof window === 'undefined' || typeof requestAnimationFrame !== 'function') return;
  void shown.then(() =>
    // The second frame callback runs once the frame with that page has been painted.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const idle = (window as Window & { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => void }).requestIdleCallback;
        if (idle) idle(work, { timeout: 2000 });
        else setTimeout(work, 100);
      }),
    ),
  );
}
