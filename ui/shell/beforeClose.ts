// Work the page must finish before its window closes (pending saves). The host calls the
// hook on a close request and waits a short while for it before it closes the window.
type Handler = () => unknown;
const handlers = new Set<Handler>();

declare global {
  interface Window {
    __VELMORA_BEFORE_CLOSE__?: () => Promise<unknown>;
  }
}

export function onBeforeWindowClose(handler: Handler): () => void {
  handlers.add(handler);
  return () => handlers.delete(handler);
}

export function runBeforeCloseHandlers(): Promise<unknown> {
  return Promise.allSettled([...handlers].map((h) => Promise.resolve().then(h)));
}

if (typeof window !== 'undefined') {
  Object.defineProperty(window, '__VELMORA_BEFORE_CLOSE__', { value: runBeforeCloseHandlers, configurable: true });
}
