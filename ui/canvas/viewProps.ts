// When a memoised node view or connection path can skip a render: its props are the same but for
// parts of the node it does not draw. A batch of edits to a large canvas then renders only what
// it visibly changed.
import { isBuiltinNodeType } from '../canvas-model/nodeRegistry';
import { sameBesidesPromptText } from '../canvas-model/promptText';
import type { CanvasNode } from '../canvas-model/types';

interface NodeViewLike {
  data: CanvasNode;
  showPanel: boolean;
}

function sameOtherProps(a: object, b: object, ...skip: string[]): boolean {
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = Object.keys(rb);
  if (Object.keys(ra).length !== keys.length) return false;
  for (const k of keys) if (!skip.includes(k) && !Object.is(ra[k], rb[k])) return false;
  return true;
}

/**
 * A node view draws the prompt text only in its panel; built-in bodies draw nothing of it but the
 * config node's, which shows whether there is one. Plug-in views may draw anything of the node.
 * (The view's actions take the current node, so a view kept over such a change acts on it.)
 */
export function sameNodeViewProps<P extends NodeViewLike>(a: P, b: P): boolean {
  if (!sameOtherProps(a, b, 'data')) return false;
  if (a.data === b.data) return true;
  if (b.showPanel || !isBuiltinNodeType(b.data.type) || a.data.type !== b.data.type) return false;
  return sameBesidesPromptText(a.data, b.data, b.data.type !== 'config');
}

/** The part of a node a connection's curve is drawn from: its box. */
const sameBox = (a: CanvasNode, b: CanvasNode) =>
  a === b || (a.position.x === b.position.x && a.position.y === b.position.y && a.width === b.width && a.height === b.height);

interface ConnectionPathLike {
  from: CanvasNode;
  to: CanvasNode;
}

/** A connection path redraws when its ends move or resize, not when their content changes. */
export function sameConnectionPathProps<P extends ConnectionPathLike>(a: P, b: P): boolean {
  return sameOtherProps(a, b, 'from', 'to') && sameBox(a.from, b.from) && sameBox(a.to, b.to);
}
