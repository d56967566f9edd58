// Work that may use the time after the first page is on screen (the user reads or types),
// never before it: `shown` resolves once the page the user sees no longer waits.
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
