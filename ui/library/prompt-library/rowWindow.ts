import type { Range } from '@tanstack/react-virtual';

/**
 * The rows to mount: those in view with `overscan` more on each side where the list has them, and
 * never fewer than the widest window so far (`widest`) while the list holds that many. At the end
 * of the list the window takes the rows it cannot have below from above instead of shrinking, so
 * scrolling down an endless list, whose end is reached with every page, hands rows from slot to
 * slot rather than mounting and dropping a row of cards at each page.
 */
export function rowWindow(range: Pick<Range, 'startIndex' | 'endIndex' | 'overscan' | 'count'>, widest: number): { rows: number[]; widest: number } {
  const { startIndex, endIndex, overscan, count } = range;
  const first = Math.max(startIndex - overscan, 0);
  const last = Math.min(endIndex + overscan, count - 1);
  const size = Math.min(count, Math.max(widest, last - first + 1));
  const end = Math.min(count, first + size);
  const start = end - size;
  return { rows: Array.from({ length: size }, (_, i) => start + i), widest: Math.max(widest, size) };
}
