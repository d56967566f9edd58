// How many card columns a grid of the given width holds: one, two or four.
export function gridColumnsFor(width: number): 1 | 2 | 4 {
  if (width >= 880) return 4;
  if (width >= 520) return 2;
  return 1;
}

/** A list cut into rows, with a key per row: the columns and its first item's key. */
export interface GridRows<T> {
  items: readonly T[];
  columns: number;
  rows: readonly (readonly T[])[];
  keys: readonly string[];
}

const beginsWith = <T>(items: readonly T[], prefix: readonly T[]) => {
  if (items.length < prefix.length) return false;
  for (let i = 0; i < prefix.length; i += 1) if (items[i] !== prefix[i]) return false;
  return true;
};

/**
 * The rows of `items`. When they only add to the list `before` was cut from, its whole rows and
 * keys are taken over as they are: an endless list grows a page at a time, and cutting (and
 * keying) every row again per page makes scrolling to the end cost the square of its length.
 */
export function gridRows<T>(before: GridRows<T> | undefined, items: readonly T[], columns: number, keyOf: (item: T) => string): GridRows<T> {
  if (before && before.items === items && before.columns === columns) return before;
  const kept = before && before.columns === columns && beginsWith(items, before.items) ? Math.floor(before.items.length / columns) : 0;
  const rows = before && kept > 0 ? before.rows.slice(0, kept) : [];
  const keys = before && kept > 0 ? before.keys.slice(0, kept) : [];
  for (let at = kept * columns; at < items.length; at += columns) {
    rows.push(items.slice(at, at + columns));
    keys.push(`${columns}:${keyOf(items[at])}`);
  }
  return { items, columns, rows, keys };
}
