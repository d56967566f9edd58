// Split grid rules: cut lines as sorted fractions, counts 1 to 12, and a bounded history.
export interface SplitGrid {
  rows: number;
  columns: number;
  horizontalLines: number[];
  verticalLines: number[];
}

export const splitMaxCount = 12;
export const splitHistoryLimit = 50;
export const defaultSplitGrid: SplitGrid = { rows: 2, columns: 2, horizontalLines: [0.5], verticalLines: [0.5] };

/** Pixel cut positions along one side: from the lines when there are any, else n even bands. */
export function splitPositions(lines: readonly number[], size: number, count: number): number[] {
  if (lines.length > 0) {
    const inner = lines
      .map((l) => Math.round(l * size))
      .filter((p) => p > 0 && p < size)
      .sort((a, b) => a - b);
    return [0, ...inner, size];
  }
  const n = Math.max(1, Math.floor(count));
  return Array.from({ length: n + 1 }, (_, i) => Math.floor((i * size) / n));
}

export function evenSplitLines(n: number): number[] {
  return Array.from({ length: Math.max(0, n - 1) }, (_, i) => (i + 1) / n);
}

/** The middle of the largest gap between 0, the lines and 1; the first of equal gaps. */
export function largestGapMidpoint(lines: readonly number[]): number {
  const points = [0, ...[...lines].sort((a, b) => a - b), 1];
  let best = -1;
  let at = 0.5;
  for (let i = 1; i < points.length; i += 1) {
    const gap = points[i] - points[i - 1];
    if (gap > best && gap > 0) {
      best = gap;
      at = (points[i] + points[i - 1]) / 2;
    }
  }
  return at;
}

export function clampSplitLine(v: number, previous: number, next: number): number {
  return Math.min(next - 0.01, Math.max(previous + 0.01, v));
}

/** A count field's value: the current count when emptied, 1 when not a number, else 1 to 12. */
export function clampSplitCount(v: unknown, current?: number): number {
  if ((v === null || v === undefined || v === '') && current !== undefined) return current;
  const n = Math.round(Number(v));
  if (!Number.isFinite(n)) return 1;
  return Math.min(splitMaxCount, Math.max(1, n));
}

export function copyGrid(g: SplitGrid): SplitGrid {
  return { ...g, horizontalLines: [...g.horizontalLines], verticalLines: [...g.verticalLines] };
}

/** The grid with its counts recomputed from its lines, as the editor returns it. */
export function settledGrid(g: SplitGrid): SplitGrid {
  return { ...copyGrid(g), rows: g.horizontalLines.length + 1, columns: g.verticalLines.length + 1 };
}

export interface SplitHistory {
  undo: SplitGrid[];
  redo: SplitGrid[];
}

/** The history before a change: the current grid pushed, the oldest beyond the limit dropped, redo cleared. */
export function pushSplitHistory(history: SplitHistory, current: SplitGrid): SplitHistory {
  const undo = [...history.undo, copyGrid(current)];
  return { undo: undo.length > splitHistoryLimit ? undo.slice(undo.length - splitHistoryLimit) : undo, redo: [] };
}

export function undoSplit(history: SplitHistory, current: SplitGrid): { history: SplitHistory; grid: SplitGrid } | null {
  const grid = history.undo[history.undo.length - 1];
  if (!grid) return null;
  return { grid, history: { undo: history.undo.slice(0, -1), redo: [...history.redo, copyGrid(current)] } };
}

export function redoSplit(history: SplitHistory, current: SplitGrid): { history: SplitHistory; grid: SplitGrid } | null {
  const grid = history.redo[history.redo.length - 1];
  if (!grid) return null;
  return { grid, history: { undo: [...history.undo, copyGrid(current)], redo: history.redo.slice(0, -1) } };
}
