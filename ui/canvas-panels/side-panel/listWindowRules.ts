// Which rows of the node list are mounted, and where the arrow keys take focus. Plain functions,
// tested as tables.

/**
 * The rows in view (ascending) with the focused one kept among them at its place: a focused row
 * that scrolls away stays mounted, so focus is not dropped and Tab goes on from where it was.
 */
export function withKeptRow(shown: readonly number[], kept: number): number[] {
  if (kept < 0 || shown.includes(kept)) return [...shown];
  const at = shown.findIndex((i) => i > kept);
  return at < 0 ? [...shown, kept] : [...shown.slice(0, at), kept, ...shown.slice(at)];
}

/** The row a key moves focus to from `index`, or -1 when the key does not move it. */
export function rowAfterKey(key: string, index: number, count: number, pageRows: number): number {
  if (count === 0) return -1;
  const last = count - 1;
  const page = Math.max(1, pageRows);
  const to =
    key === 'ArrowDown' ? index + 1 : key === 'ArrowUp' ? index - 1 : key === 'PageDown' ? index + page : key === 'PageUp' ? index - page : key === 'Home' ? 0 : key === 'End' ? last : null;
  if (to === null) return -1;
  return Math.min(last, Math.max(0, to));
}
