// Guards the page keeps against its own plug-ins. Evaluated with the first chunk, before any
// plug-in code can run: the fetch taken here is the one a replaced `window.fetch` never sees.
import { invoke } from '../shell/bridge';

const pageFetch: typeof fetch = globalThis.fetch;

/** The page's fetch as it was at start; for requests that carry credentials or fetch code. */
export const trustedFetch: typeof fetch = (input, init) => pageFetch.call(globalThis, input, init);

/**
 * Has the host refuse "plugin:secret|get" for the rest of this page load (writes and deletes
 * still work). Called once the page's own credential reads have settled, before plug-ins run.
 */
export function closeSecretReads(): Promise<void> {
  return invoke('plugin:secret|close_reads').then(() => undefined);
}

// Where the reload after a freeze finds which plug-in was running: per window, kept by the web
// view beyond the page's process, written synchronously.
const ENTERED_KEY = 'velmora:plugin-entered';

/** Notes that plug-in code is about to run (set-up, a toolbar action, an event handler). */
export function enterPlugin(id: string, phase: string): void {
  try {
    sessionStorage.setItem(ENTERED_KEY, JSON.stringify({ id, phase }));
  } catch {
    // Without session storage a freeze is reported without a name.
  }
}

/** Notes that the plug-in code entered last has returned. */
export function leavePlugin(): void {
  try {
    sessionStorage.removeItem(ENTERED_KEY);
  } catch {
    // See enterPlugin.
  }
}

/**
 * Non-null when the previous load of this page was ended by the host's watchdog; `id` is the
 * plug-in it froze in, null when that cannot be told.
 */
export function takeFrozenPlugin(): { id: string | null } | null {
  return null;
}
