// The event bus plug-ins talk over; the page itself emits nothing on it.
type Handler = (payload: unknown) => void;

export const canvasEventHandlers = new Map<string, Set<Handler>>();

/** Hooks around each entry into plug-in code (the guard notes which plug-in runs). */
export interface PluginEntryHooks {
  enter(id: string, phase: string): void;
  leave(): void;
  /** Module text run first in a plug-in's module, so its own top-level code is entered too. */
  importPrologue?(id: string): string;
}

const handlerOwners = new WeakMap<Handler, string>();

/** Remembers which plug-in registered a handler, so its calls are entered under that id. */
export function ownHandler(handler: Handler, owner: string): void {
  handlerOwners.set(handler, owner);
}

let hooks: PluginEntryHooks = { enter: () => {}, leave: () => {} };
export function setPluginEntryHooks(next: PluginEntryHooks): void {
  hooks = next;
}

let entered: string[] = [];

/** Runs plug-in code between the entry hooks; nested entries restore the outer one. */
export function enterPluginCode<T>(id: string, phase: string, run: () => T): T {
  hooks.enter(id, phase);
  entered.push(id);
  try {
    return run();
  } finally {
    entered = entered.slice(0, -1);
    const outer = entered.at(-1);
    if (outer) hooks.enter(outer, phase);
    else hooks.leave();
  }
}

/** What goes before a module's text so that its top-level code runs entered under `id`. */
export const importPrologue = (id: string): string => hooks.importPrologue?.(id) ?? '';

/** For code whose end is not a return (a view's event dispatch): mark, then clear. */
export const enterPluginMark = (id: string, phase: string) => hooks.enter(id, phase);
export const leavePluginMark = () => (entered.length > 0 ? hooks.enter(entered.at(-1) as string, 'nested') : hooks.leave());

/** The plug-in whose code is running now, if any. */
export const runningPlugin = (): string | undefined => entered.at(-1);

export function emitCanvasEvent(name: string, payload?: unknown): void {
  const handlers = canvasEventHandlers.get(name);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      // A handler of unknown origin runs unnamed: a freeze in it names no plug-in.
      const owner = handlerOwners.get(handler);
      if (owner) enterPluginCode(owner, `event:${name}`, () => handler(payload));
      else handler(payload);
    } catch (error) {
      console.error(`[canvas-event] handler for "${name}" failed`, error);
    }
  }
}

export function onCanvasEvent(name: string, handler: Handler): () => void {
  let handlers = canvasEventHandlers.get(name);
  if (!handlers) {
    handlers = new Set();
    canvasEventHandlers.set(name, handlers);
  }
  handlers.add(handler);
  const owner = runningPlugin();
  if (owner && !handlerOwners.has(handler)) ownHandler(handler, owner);
  return () => {
    const set = canvasEventHandlers.get(name);
    set?.delete(handler);
    if (set && set.size === 0) canvasEventHandlers.delete(name);
  };
}
