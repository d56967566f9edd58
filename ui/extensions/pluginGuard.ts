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

/**
 * Script text that enters `id` as a module's own top-level code starts, and leaves it once that
 * code has run to its end or to its first await (unless another entry was made meanwhile). It
 * goes first in the module's text, before any of that module's own code.
 */
export function importPrologue(id: string): string {
  const key = JSON.stringify(ENTERED_KEY);
  const record = JSON.stringify(JSON.stringify({ id, phase: 'import' }));
  return `try{sessionStorage.setItem(${key},${record});queueMicrotask(()=>{try{if(sessionStorage.getItem(${key})===${record})sessionStorage.removeItem(${key});}catch{}});}catch{};`;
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
