// The text that goes first in a plug-in module's code, so that its own top-level code is entered
// under the plug-in like its set-up and actions are (see the guard's record of the running plug-in).
import { ENTERED_KEY } from '../pluginGuard';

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
