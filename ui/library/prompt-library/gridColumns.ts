import type { ItemList } from '../pickers/loadedItems';

// How many card columns a grid of the given width holds: one, two or four.
export function gridColumnsFor(width: number): 1 | 2 | 4 {
  if (width >= 880) return 4;
  if (width >= 520) return 2;
  return 1;
}

/**
 * A list cut into rows of `columns`, with a key per row: the columns and its first item's key.
 * Cuts of one list at the same width share its whole rows: the list only grows at its end, so a
 * row once cut stays right for every later cut of it.
 */
export interface GridRows<T> {
  readonly source: readonly T[];
  /** How many of the list's items this cut holds. */
  readonly length: number;
  readonly columns: number;
  /** Whole rows in order, grown only at the end; this cut's are the first `count` (less a tail). */
  readonly whole: readonly (readonly T[])[];
  readonly wholeKeys: readonly string[];
  readonly count: number;
  /** The last row while it is not yet whole. */
  readonly tail?: { readonly cells: readonly T[]; readonly key: string };
}

const wholeRows = (cut: GridRows<unknown>) => cut.count - (cut.tail ? 1 : 0);

export const rowAt = <T>(cut: GridRows<T>, index: number): readonly T[] => (index < wholeRows(cut) ? cut.whole[index] : (cut.tail?.cells ?? []));
export const rowKeyAt = (cut: GridRows<unknown>, index: number): string => (index < wholeRows(cut) ? cut.wholeKeys[index] : (cut.tail?.key ?? ''));

/**
 * The rows of `items`. A cut of the list `before` was cut from takes over its whole rows and cuts
 * only the rows after them: an endless list grows a page at a time, and cutting (and keying) every
 * row again per page makes scrolling to the end cost the square of its length.
 */
export function gridRows<T>(before: GridRows<T> | undefined, items: ItemList<T>, columns: number, keyOf: (item: T) => string): GridRows<T> {
  if (before && before.source === items.all && before.columns === columns && before.length === items.length) return before;
  const shared = before && before.source === items.all && before.columns === columns ? before : undefined;
  // Grown here only, and only at the end; cuts hand them out read-only.
  const whole = (shared?.whole ?? []) as (readonly T[])[];
  const wholeKeys = (shared?.wholeKeys ?? []) as string[];
  const key = (at: number) => `${columns}:${keyOf(items.all[at])}`;
  const count = Math.floor(items.length / columns);
  for (let row = whole.length; row < count; row += 1) {
    whole.push(items.all.slice(row * columns, (row + 1) * columns));
    wholeKeys.push(key(row * columns));
  }
  const rest = count * columns;
  const tail = rest < items.length ? { cells: items.all.slice(rest, items.length), key: key(rest) } : undefined;
  return { source: items.all, length: items.length, columns, whole, wholeKeys, count: count + (tail ? 1 : 0), tail };
}
