import { describe, expect, it } from 'vitest';

import { loadedItems, wholeList, type ItemList, type LoadedItems } from '../pickers/loadedItems';
import { gridColumnsFor, gridRows, rowAt, rowKeyAt, type GridRows } from './gridColumns';

const item = (id: string) => ({ id });
type Item = ReturnType<typeof item>;
const list = (ids: string) => ids.split('').map(item);
const keyOf = (x: Item) => x.id;
const rowsOf = (cut: GridRows<Item>) => Array.from({ length: cut.count }, (_, r) => rowAt(cut, r));
const ids = (cut: GridRows<Item>) => rowsOf(cut).map((row) => row.map((x) => x.id).join(''));
const keysOf = (cut: GridRows<Item>) => Array.from({ length: cut.count }, (_, r) => rowKeyAt(cut, r));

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
  // The list grows a page at a time: the same items, then more.
  const abcdefghij = loadedItems(undefined, [{ items: list('abcdefghij') }]);
  const grown = loadedItems(abcdefghij, [...abcdefghij.pages, { items: list('klmnop') }]);
  const again = (view: LoadedItems<Item>) => wholeList([...view.all.slice(0, view.length)]);
  const changed = [...abcdefghij.all.slice(0, 5), item('x'), ...abcdefghij.all.slice(6, 10), ...list('kl')];
  it.each([
    { name: 'a next page keeps every whole row', before: abcdefghij, after: grown, columns: 4, rows: ['abcd', 'efgh', 'ijkl', 'mnop'], kept: 2 },
    { name: 'one column keeps every row', before: abcdefghij, after: grown, columns: 1, rows: 'abcdefghijklmnop'.split(''), kept: 10 },
    { name: 'a list that starts again is cut anew', before: grown, after: again(abcdefghij), columns: 4, rows: ['abcd', 'efgh', 'ij'], kept: 0 },
    { name: 'one item changed in the middle: nothing is kept', before: abcdefghij, after: wholeList(changed), columns: 2, rows: ['ab', 'cd', 'ex', 'gh', 'ij', 'kl'], kept: 0 },
    { name: 'equal items that are other objects: nothing is kept', before: abcdefghij, after: wholeList(list('abcdefghijkl')), columns: 4, rows: ['abcd', 'efgh', 'ijkl'], kept: 0 },
  ])('$name', ({ before, after, columns, rows, kept }) => {
    const first = gridRows(undefined, before, columns, keyOf);
    const earlier = rowsOf(first).flat();
    const next = gridRows(first, after, columns, keyOf);
    expect(ids(next)).toEqual(rows);
    expect(keysOf(next)).toEqual(rowsOf(next).map((row) => `${columns}:${row[0].id}`));
    const same = rowsOf(next).filter((row, i) => row === rowAt(first, i)).length;
    expect(same).toBe(kept);
    // What the earlier cut handed out stays as it was.
    expect(earlier).toEqual(before.all.slice(0, before.length));
    expect(rowsOf(first).flat()).toEqual(earlier);
  });

  it('a next page cuts only its own rows, reading only its own items', () => {
    let reads = 0;
    const counted = new Proxy(list('abcdefghijklmnopqrst'), {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) reads += 1;
        return Reflect.get(target, key, receiver);
      },
    });
    const view = (length: number): ItemList<Item> => ({ all: counted, length });
    const first = gridRows(undefined, view(16), 4, keyOf);
    reads = 0;
    const next = gridRows(first, view(20), 4, keyOf);
    // The new row's four items, and its first once more for its key.
    expect(reads).toBe(5);
    expect(ids(next)).toEqual(['abcd', 'efgh', 'ijkl', 'mnop', 'qrst']);
    expect(ids(first)).toEqual(['abcd', 'efgh', 'ijkl', 'mnop']);
  });

  it('another column count cuts and keys every row again', () => {
    const two = gridRows(undefined, abcdefghij, 2, keyOf);
    const four = gridRows(two, grown, 4, keyOf);
    expect(ids(four)).toEqual(['abcd', 'efgh', 'ijkl', 'mnop']);
    expect(keysOf(four)).toEqual(['4:a', '4:e', '4:i', '4:m']);
  });

  it('the same list gives back the same cut', () => {
    const cut = gridRows(undefined, abcdefghij, 4, keyOf);
    expect(gridRows(cut, abcdefghij, 4, keyOf)).toBe(cut);
    expect(gridRows(undefined, wholeList([]), 4, keyOf).count).toBe(0);
  });
});
