// The performance mark My Assets sets once its first page is on screen: every cover of the
// first page drawn (or failed), or the empty text shown. Benchmarks measure up to it.
import { useCallback, useEffect, useRef } from 'react';

import { coverOf } from './assetPageRules';
import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';

export const assetsFirstPageMark = 'assets-first-page';
let marked = false;

function mark() {
  if (marked) return;
  marked = true;
  performance.mark(assetsFirstPageMark);
}

/** For the empty text: marks once it is in the document. */
export const markFirstAssetsPage = (el: HTMLElement | null) => {
  if (el) mark();
};

/** Counts the first page's covers as they settle; returns the callback each cover calls. */
export function useFirstPageMark(hydrated: boolean, pageItems: readonly AssetItem[]) {
  const expected = useRef<number | null>(null);
  const settled = useRef(0);
  // Fixed at the first page whose media are all linked; pages after that do not count.
  const withCovers = pageItems.filter((a) => coverOf(a)).length;
  const ready = hydrated && pageItems.every((a) => !useAssetStore.mediaLinks.isWaiting(a.id));
  useEffect(() => {
    if (marked || !ready || expected.current !== null) return;
    expected.current = withCovers;
    if (withCovers === 0 || settled.current >= withCovers) mark();
  }, [ready, withCovers]);
  useEffect(
    () => () => {
      // Each visit measures afresh.
      marked = false;
    },
    [],
  );
  return useCallback(() => {
    settled.current += 1;
    if (expected.current !== null && settled.current >= expected.current) mark();
  }, []);
}
