// Derived per-node values that keep their identity while their content is equal, so memoised
// node views do not redraw because a list was rebuilt with the same items.
import type { NodeReference } from '../canvas-model/nodeReferences';

export function sameList<T>(a: readonly T[] | undefined, b: readonly T[], same: (x: T, y: T) => boolean = Object.is): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!same(a[i], b[i])) return false;
  return true;
}

export function sameReference(a: NodeReference, b: NodeReference): boolean {
  return (
    a.id === b.id &&
    a.nodeId === b.nodeId &&
    a.kind === b.kind &&
    a.label === b.label &&
    a.title === b.title &&
    a.previewUrl === b.previewUrl &&
    a.text === b.text &&
    a.active === b.active
  );
}

/** A cache per key that hands back the previous list when the new one has equal items. */
export class StableListCache<T> {
  private lists = new Map<string, readonly T[]>();
  constructor(private readonly same: (x: T, y: T) => boolean = Object.is) {}

  get(key: string, next: readonly T[]): readonly T[] {
    const prev = this.lists.get(key);
    if (sameList(prev, next, this.same)) return prev as readonly T[];
    this.lists.set(key, next);
    return next;
  }

  /** Forgets keys that are no longer in use. */
  retain(keys: ReadonlySet<string>) {
    for (const key of this.lists.keys()) if (!keys.has(key)) this.lists.delete(key);
  }
}

export const emptyList: readonly never[] = Object.freeze([]);
