import { describe, expect, it } from 'vitest';

import { rowWindow } from './rowWindow';

const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

describe('row window', () => {
  it.each([
    { name: 'in the middle: the rows in view and two on each side', range: [10, 12, 100], widest: 0, rows: span(8, 14), widest_: 7 },
    { name: 'at the top: the rows in view and two below', range: [0, 2, 100], widest: 0, rows: span(0, 4), widest_: 5 },
    { name: 'at the top after a wider window: the rows below make up for those missing above', range: [0, 2, 100], widest: 7, rows: span(0, 6), widest_: 7 },
    { name: 'at the end: the rows above make up for those missing below', range: [97, 99, 100], widest: 7, rows: span(93, 99), widest_: 7 },
    { name: 'the end reached first: the rows in view and two above', range: [98, 99, 100], widest: 0, rows: span(96, 99), widest_: 4 },
    { name: 'fewer rows in view than before: the window stays as wide', range: [50, 51, 100], widest: 7, rows: span(48, 54), widest_: 7 },
    { name: 'more rows in view: the window widens', range: [50, 54, 100], widest: 7, rows: span(48, 56), widest_: 9 },
    { name: 'a short list: every row', range: [0, 2, 3], widest: 7, rows: span(0, 2), widest_: 7 },
  ])('$name', ({ range: [startIndex, endIndex, count], widest, rows, widest_ }) => {
    const got = rowWindow({ startIndex, endIndex, overscan: 2, count }, widest);
    expect(got.rows).toEqual(rows);
    expect(got.widest).toBe(widest_);
  });

  it('a page added at the end keeps the window as wide: rows move, none are added', () => {
    const before = rowWindow({ startIndex: 97, endIndex: 99, overscan: 2, count: 100 }, 7);
    const after = rowWindow({ startIndex: 97, endIndex: 99, overscan: 2, count: 105 }, before.widest);
    expect(after.rows).toEqual(span(95, 101));
    expect(after.rows).toHaveLength(before.rows.length);
  });
});
