// Calls into a node type's own functions, which plug-ins supply: a throw there must not take
// the node view (or a resize, or a double-click) down with it.
import { builtinOwner, getNodeTypeOwner, type NodeTypeDefinition } from '../canvas-model/nodeRegistry';
import { enterPluginCode, enterPluginMark, leavePluginMark } from '../extensions/plugins/pluginEvents';

type HookName = 'keepAspectRatio' | 'forceInteractive' | 'onDoubleClick';

/** The hook's result, or undefined when the type has none or it throws (reported on the console). */
export function callPluginHook<D extends NodeTypeDefinition>(def: D | undefined, name: HookName, arg: unknown): unknown {
  const hook = (def as Record<string, unknown> | undefined)?.[name];
  if (!def || typeof hook !== 'function') return undefined;
  const owner = getNodeTypeOwner(def.type);
  const call = () => (hook as (a: unknown) => unknown).call(def, arg);
  try {
    return owner === builtinOwner ? call() : enterPluginCode(owner, name, call);
  } catch (error) {
    console.error(`[plugin] ${name} of ${def.type} failed`, error);
    return undefined;
  }
}

/**
 * Marks the plug-in as running for the events its view handles: set before React's handlers in
 * the capture phase, cleared once the whole dispatch has returned.
 */
export function pluginEventEntry(owner: string): () => void {
  return () => {
    enterPluginMark(owner, 'view');
    queueMicrotask(leavePluginMark);
  };
}
