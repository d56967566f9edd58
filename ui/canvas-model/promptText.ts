// What typing into an editor changes on its node: the prompt text and nothing else. Parts of a
// panel or node body that show no prompt text compare their props with these and skip the
// render a keystroke would otherwise cost.
import type { CanvasNode, NodeMetadata } from './types';

const typedKeys = new Set<string>(['prompt', 'composerContent']);
const nodeKey = new Set<string>(['node']);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The composer text, else the prompt, is not blank. */
export const hasPromptText = (m: NodeMetadata): boolean => (text(m.composerContent) || text(m.prompt)).trim() !== '';

function sameKeys(a: object, b: object, skip: ReadonlySet<string> | null): boolean {
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = new Set([...Object.keys(ra), ...Object.keys(rb)]);
  for (const k of keys) if (!skip?.has(k) && !Object.is(ra[k], rb[k])) return false;
  return true;
}

/**
 * The two states of a node differ at most in their prompt text, and not in whether there is one
 * (with `anyText`, whatever the text).
 */
export function sameBesidesPromptText(a: CanvasNode, b: CanvasNode, anyText = false): boolean {
  if (a === b) return true;
  if (!sameKeys({ ...a, metadata: null }, { ...b, metadata: null }, null)) return false;
  return sameKeys(a.metadata, b.metadata, typedKeys) && (anyText || hasPromptText(a.metadata) === hasPromptText(b.metadata));
}

/** Props equal one by one, except that a `node` prop may differ in its prompt text (for `memo`). */
export function samePropsBesidesPromptText<P extends { node: CanvasNode }>(a: P, b: P): boolean {
  return sameKeys(a, b, nodeKey) && sameBesidesPromptText(a.node, b.node);
}

/** The same for parts that show nothing of the prompt text, not even whether there is one. */
export function samePropsWithAnyPromptText<P extends { node: CanvasNode }>(a: P, b: P): boolean {
  return sameKeys(a, b, nodeKey) && sameBesidesPromptText(a.node, b.node, true);
}
