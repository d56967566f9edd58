import { describe, expect, it } from 'vitest';

import { gridColumnsFor, gridRows, type GridRows } from './gridColumns';

const item = (id: string) => ({ id });
type Item = ReturnType<typeof item>;
const list = (ids: string) => ids.split('').map(item);
const keyOf = (x: Item) => x.id;
const ids = (model: GridRows<Item>) => model.rows.map((row) => row.map((x) => x.id).join(''));

describe('grid columns', () => {
  it.each([
    [0, 1],
    [519, 1],
    [520, 2],
    [879, 2],
    [880, 4],
    [1400, 4],
  ])('%i px holds %i columns', (width, columns) => expect(gridColumnsFor(width)).toBe(columns));
});

describe('grid rows', () => {
  const abcdefghij = list('abcdefghij');
  // The list grows a page at a time: the same items, then more.
  const grown = [...abcdefghij, ...list('klmnop')];
  it.each([
    { name: 'a next page keeps every whole row', before: abcdefghij, after: grown, columns: 4, rows: ['abcd', 'efgh', 'ijkl', 'mnop'], kept: 2 },
    { name: 'one column keeps every row', before: abcdefghij, after: grown, columns: 1, rows: 'abcdefghijklmnop'.split(''), kept: 10 },
    { name: 'a list that starts again is cut anew', before: grown, after: abcdefghij, columns: 4, rows: ['abcd', 'efgh', 'ij'], kept: 0 },
    { name: 'one item changed in the middle: nothing is kept', before: abcdefghij, after: [...abcdefghij.slice(0, 5), item('x'), ...abcdefghij.slice(6), ...list('kl')], columns: 2, rows: ['ab', 'cd', 'ex', 'gh', 'ij', 'kl'], kept: 0 },
    { name: 'equal items that are other objects: nothing is kept', before: abcdefghij, after: list('abcdefghijkl'), columns: 4, rows: ['abcd', 'efgh', 'ijkl'], kept: 0 },
  ])('$name', ({ before, after, columns, rows, kept }) => {
    const first = gridRows(undefined, before, columns, keyOf);
    const next = gridRows(first, after, columns, keyOf);
    expect(ids(next)).toEqual(rows);
    expect(next.keys).toEqual(next.rows.map((row) => `${columns}:${row[0].id}`));
    const same = next.rows.filter((row, i) => row === first.rows[i]).length;
    expect(same).toBe(kept);
    // What the earlier cut handed out stays as it was.
    expect(first.rows.flat()).toEqual(before);
  });

  it('another column count cuts and keys every row again', () => {
    const two = gridRows(undefined, abcdefghij, 2, keyOf);
    const four = gridRows(two, grown, 4, keyOf);
    expect(ids(four)).toEqual(['abcd', 'efgh', 'ijkl', 'mnop']);
    expect(four.keys).toEqual(['4:a', '4:e', '4:i', '4:m']);
  });

  it('the same list gives back the same cut', () => {
    const cut = gridRows(undefined, abcdefghij, 4, keyOf);
    expect(gridRows(cut, abcdefghij, 4, keyOf)).toBe(cut);
    expect(gridRows(undefined, [], 4, keyOf).rows).toEqual([]);
  });
});
