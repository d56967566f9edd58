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
export const ENTERED_KEY = 'velmora:plugin-entered';

/**
 * Notes that plug-in code is about to run (set-up, a toolbar action, an event handler). The last
 * entry is the one a freeze is blamed on; the runtime re-enters an outer plug-in itself when an
 * inner one returns.
 */
export function enterPlugin(id: string, phase: string): void {
  try {
    sessionStorage.setItem(ENTERED_KEY, JSON.stringify({ id, phase }));
  } catch {
    // Without session storage a freeze is reported without a name.
  }
}

/** Notes that no plug-in code is running any more. */
export function leavePlugin(): void {
  try {
    sessionStorage.removeItem(ENTERED_KEY);
  } catch {
    // See enterPlugin.
  }
}

/**
 * Non-null when the previous load of this page was ended by the host's watchdog; `id` is the
 * plug-in it froze in, null when that cannot be told. The same answer for the whole load.
 */
export function takeFrozenPlugin(): { id: string | null } | null {
  return frozen;
}

declare global {
  interface Window {
    __VELMORA_FROZEN_RELOAD__?: boolean;
  }
}

/** Reads and clears the record once, at start: nothing of this load has entered a plug-in yet. */
function readFrozenAtStart(): { id: string | null } | null {
  let entered: string | null = null;
  try {
    entered = sessionStorage.getItem(ENTERED_KEY);
    sessionStorage.removeItem(ENTERED_KEY);
  } catch {
    // See enterPlugin.
  }
  // Only the host marks a load that follows a freeze; a record left by a plain reload is stale.
  if (typeof window === 'undefined' || window.__VELMORA_FROZEN_RELOAD__ !== true) return null;
  return { id: enteredId(entered) };
}

function enteredId(text: string | null): string | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    const id = value && typeof value === 'object' ? (value as { id?: unknown }).id : undefined;
    return typeof id === 'string' && id ? id : null;
  } catch {
    return null;
  }
}

const frozen = readFrozenAtStart();
