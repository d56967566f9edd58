// The paged prompt query the prompt picker and the Prompt Library page share.
import { keepPreviousData, useInfiniteQuery, type InfiniteData } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';

import { searchPrompts } from '../prompt-sources/searchPrompts';
import { allCategory, type PromptSearchQuery, type PromptSearchResult, type SourcedPromptItem } from '../prompt-sources/types';
import { loadedItems, type LoadedItems } from './loadedItems';

export const promptPageSize = 20;
export const promptKeywordDelayMs = 300;

/** The value, once it has stayed unchanged for `ms`. */
export function useSettledValue<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (ms <= 0) return;
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return ms <= 0 ? value : settled;
}

/** The next page's number while fewer items are loaded than the last page's total. */
export function nextPromptPage(pages: readonly PromptSearchResult[]): number | undefined {
  const last = pages.at(-1);
  if (!last) return 1;
  const loaded = pages.reduce((n, p) => n + p.items.length, 0);
  return loaded < last.total ? pages.length + 1 : undefined;
}

const noPages: readonly PromptSearchResult[] = [];

export type PromptSearch = (query: PromptSearchQuery) => Promise<PromptSearchResult>;

/** `keywordDelayMs` 0: the caller hands in a keyword that has already settled. */
export function queryPromptLibrary(keyword: string, tags: readonly string[], category: string, enabled = true, search: PromptSearch = searchPrompts, keywordDelayMs = promptKeywordDelayMs) {
  const effective = useSettledValue(keyword, keywordDelayMs);
  const query = useInfiniteQuery<PromptSearchResult, Error, InfiniteData<PromptSearchResult, number>, readonly unknown[], number>({
    queryKey: ['prompts', effective, [...tags], category],
    queryFn: ({ pageParam }) => search({ keyword: effective, tag: [...tags], category, page: pageParam, pageSize: promptPageSize }),
    initialPageParam: 1,
    getNextPageParam: (_last, pages) => nextPromptPage(pages),
    enabled,
    // The filters stay in place while a changed query loads.
    placeholderData: keepPreviousData,
  });
  // Derived once per loaded data, so views given these lists render again only when it changes;
  // the filters depend on the first page alone, which a next page leaves as it is.
  const pages = query.data?.pages;
  const first = pages?.[0];
  // A next page is appended to the items loaded so far rather than all pages joined again.
  const loaded = useRef<LoadedItems<SourcedPromptItem>>(undefined);
  const items = useMemo(() => (loaded.current = loadedItems(loaded.current, pages ?? noPages)), [pages]);
  const filters = useMemo(
    () => ({ tags: [allCategory, ...(first?.tags ?? [])], categories: [allCategory, ...(first?.categories ?? [])], total: first?.total ?? 0 }),
    [first],
  );
  return { query, keyword: effective, items, ...filters };
}
