// The paged prompt query the prompt picker and the Prompt Library page share.
import { keepPreviousData, useInfiniteQuery, type InfiniteData } from '@tanstack/react-query';
import { useEffect, useState } from 'react';

import { searchPrompts } from '../prompt-sources/searchPrompts';
import { allCategory, type PromptSearchQuery, type PromptSearchResult } from '../prompt-sources/types';

export const promptPageSize = 20;
export const promptKeywordDelayMs = 300;

/** The value, once it has stayed unchanged for `ms`. */
export function useSettledValue<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

/** The next page's number while fewer items are loaded than the last page's total. */
export function nextPromptPage(pages: readonly PromptSearchResult[]): number | undefined {
  const last = pages.at(-1);
  if (!last) return 1;
  const loaded = pages.reduce((n, p) => n + p.items.length, 0);
  return loaded < last.total ? pages.length + 1 : undefined;
}

export type PromptSearch = (query: PromptSearchQuery) => Promise<PromptSearchResult>;

export function queryPromptLibrary(keyword: string, tags: readonly string[], category: string, enabled = true, search: PromptSearch = searchPrompts) {
  const effective = useSettledValue(keyword, promptKeywordDelayMs);
  const query = useInfiniteQuery<PromptSearchResult, Error, InfiniteData<PromptSearchResult, number>, readonly unknown[], number>({
    queryKey: ['prompts', effective, [...tags], category],
    queryFn: ({ pageParam }) => search({ keyword: effective, tag: [...tags], category, page: pageParam, pageSize: promptPageSize }),
    initialPageParam: 1,
    getNextPageParam: (_last, pages) => nextPromptPage(pages),
    enabled,
    // The filters stay in place while a changed query loads.
    placeholderData: keepPreviousData,
  });
  const pages = query.data?.pages ?? [];
  const first = pages[0];
  return {
    query,
    items: pages.flatMap((p) => p.items),
    tags: [allCategory, ...(first?.tags ?? [])],
    categories: [allCategory, ...(first?.categories ?? [])],
    total: first?.total ?? 0,
  };
}
