// How many card columns a grid of the given width holds: one, two or four.
export function gridColumnsFor(width: number): 1 | 2 | 4 {
  if (width >= 880) return 4;
  if (width >= 520) return 2;
  return 1;
}

/** The items cut into rows of `columns`. */
export function rowsOf<T>(items: readonly T[], columns: number): T[][] {
  const rows: T[][] = [];
  for (let at = 0; at < items.length; at += columns) rows.push(items.slice(at, at + columns));
  return rows;
}
