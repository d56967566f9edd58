// The items of an endless query's loaded pages as one list that grows a page at a time. A next
// page is appended to the list the earlier pages filled instead of copying it, so loading page n
// costs that page alone, not the n - 1 before it. A view reads only its own first `length` items:
// what an earlier view showed stays as it was while later ones grow the list.

export interface ItemList<T> {
  /** Grown only at its end; this view's items are its first `length`. */
  readonly all: readonly T[];
  readonly length: number;
}

export interface LoadedItems<T> extends ItemList<T> {
  /** The pages the items come from, in order. */
  readonly pages: readonly { readonly items: readonly T[] }[];
}

/** A list that is not going to grow, seen as a view of itself. */
export const wholeList = <T>(items: readonly T[]): ItemList<T> => ({ all: items, length: items.length });

/** The view's items as an array (the list itself while no later view has grown it). */
export const itemsOf = <T>(list: ItemList<T>): readonly T[] => (list.all.length === list.length ? list.all : list.all.slice(0, list.length));

const startsWith = (pages: readonly unknown[], prefix: readonly unknown[]) => pages.length >= prefix.length && prefix.every((page, i) => page === pages[i]);

/**
 * The items of `pages`. When they are the pages `before` was built from and more after them, the
 * new pages' items are appended to its list; any other pages (a restarted or changed query) start
 * a list of their own.
 */
export function loadedItems<T>(before: LoadedItems<T> | undefined, pages: LoadedItems<T>['pages']): LoadedItems<T> {
  if (before && before.pages === pages) return before;
  // Only the newest view of a list may grow it: a list already grown past `before` holds another
  // view's pages after its own.
  const grows = !!before && before.all.length === before.length && startsWith(pages, before.pages);
  // Grown here only, and only at the end; views hand it out read-only.
  const all = grows ? (before.all as T[]) : [];
  for (let p = grows ? before.pages.length : 0; p < pages.length; p += 1) {
    for (const item of pages[p].items) all.push(item);
  }
  return { all, length: all.length, pages };
}
