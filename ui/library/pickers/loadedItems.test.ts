import { describe, expect, it } from 'vitest';

import { itemsOf, loadedItems, wholeList, type LoadedItems } from './loadedItems';

type Page = { items: readonly string[] };
// A page whose item reads are counted: a next page should read its own items, not the list's.
let reads = 0;
const page = (ids: string): Page => ({
  items: new Proxy(ids.split(''), {
    get(target, key, receiver) {
      if (typeof key === 'string' && /^\d+$/.test(key)) reads += 1;
      return Reflect.get(target, key, receiver);
    },
  }),
});
const shown = (view: LoadedItems<string>) => itemsOf(view).join('');

describe('loaded items', () => {
  const p1 = page('abcd');
  const p2 = page('efgh');
  const p3 = page('ij');

  it.each([
    { name: 'a next page is appended to the list', before: [p1, p2], after: [p1, p2, p3], items: 'abcdefghij', shared: true, read: 2 },
    { name: 'several new pages at once', before: [p1], after: [p1, p2, p3], items: 'abcdefghij', shared: true, read: 6 },
    { name: 'a query started again at its first page gets a list of its own', before: [p1, p2, p3], after: [p1], items: 'abcd', shared: false, read: 4 },
    { name: 'a first page fetched again: a list of its own', before: [p1, p2], after: [page('abcd'), p2], items: 'abcdefgh', shared: false, read: 8 },
    { name: 'another query', before: [p1], after: [p3], items: 'ij', shared: false, read: 2 },
  ])('$name', ({ before, after, items, shared, read }) => {
    const first = loadedItems(undefined, before);
    const earlier = shown(first);
    reads = 0;
    const next = loadedItems(first, after);
    expect(reads).toBe(read);
    expect(shown(next)).toBe(items);
    expect(next.length).toBe(items.length);
    expect(next.all === first.all).toBe(shared);
    // What the earlier view showed stays as it was.
    expect(shown(first)).toBe(earlier);
  });

  it('the same pages give back the same view', () => {
    const pages = [p1, p2];
    const view = loadedItems(undefined, pages);
    expect(loadedItems(view, pages)).toBe(view);
    expect(loadedItems(undefined, []).length).toBe(0);
  });

  it('an earlier view that a later one grew past starts a list of its own', () => {
    const one = loadedItems(undefined, [p1]);
    const two = loadedItems(one, [p1, p2]);
    const other = loadedItems(one, [p1, p3]);
    expect(shown(two)).toBe('abcdefgh');
    expect(shown(other)).toBe('abcdij');
    expect(other.all).not.toBe(two.all);
  });

  it('a whole list is a view of itself', () => {
    const list = ['x', 'y'];
    expect(itemsOf(wholeList(list))).toBe(list);
  });
});
