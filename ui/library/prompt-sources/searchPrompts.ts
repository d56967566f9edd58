// Search over the cached items of every enabled source; filtered in memory, paged afterwards.
// A query is filtered once: the pages of one query, and the home page, the side panel and the
// picker asking the same, are slices of one remembered result.
import { loadEnabledPromptLists } from './loadPromptSource';
import { promptSearchText, searchTextsOf } from './promptIndex';
import { usePromptSourceStore } from './promptSourceStore';
import { allCategory, type PromptSearchQuery, type PromptSearchResult, type SourcedPromptItem } from './types';

export const isCategoryFilter = (category: string | undefined): category is string => !!category && category !== allCategory;

interface FilterQuery {
  keyword: string;
  tag: readonly string[];
  category?: string;
}

function matches(item: SourcedPromptItem, text: () => string, { keyword, tag, category }: FilterQuery): boolean {
  if (isCategoryFilter(category) && item.category !== category) return false;
  if (tag.length > 0 && !item.tags.some((t) => tag.includes(t))) return false;
  return !keyword || text().includes(keyword);
}

export function filterPromptItems(items: readonly SourcedPromptItem[], query: FilterQuery): SourcedPromptItem[] {
  return items.filter((item) => matches(item, () => promptSearchText(item), query));
}

function filterLists(lists: readonly SourcedPromptItem[][], query: FilterQuery): SourcedPromptItem[] {
  const found: SourcedPromptItem[] = [];
  for (const list of lists) {
    const texts = query.keyword ? searchTextsOf(list) : undefined;
    list.forEach((item, i) => {
      if (matches(item, () => texts![i], query)) found.push(item);
    });
  }
  return found;
}

export function collectTags(items: readonly SourcedPromptItem[]): string[] {
  const tags = new Set<string>();
  for (const item of items) for (const tag of item.tags) if (tag) tags.add(tag);
  return [...tags];
}

const whole = (value: number | undefined, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? Math.floor(value) : fallback);

const enabledNames = () =>
  usePromptSourceStore
    .getState()
    .sources.filter((s) => s.enabled)
    .map((s) => s.name);

interface Filtered {
  lists: readonly SourcedPromptItem[][];
  key: string;
  matching: SourcedPromptItem[];
  tags: string[];
}

// A few recent queries: the library, the picker and the home page may ask alternately.
const recent: Filtered[] = [];
const recentLimit = 4;
const sameLists = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((x, i) => x === b[i]);

function filtered(lists: SourcedPromptItem[][], query: FilterQuery): Filtered {
  const key = JSON.stringify([query.keyword, query.tag, query.category]);
  const held = recent.find((r) => r.key === key && sameLists(r.lists, lists));
  if (held) return held;
  const matching = filterLists(lists, query);
  const tagBase = query.tag.length > 0 ? filterLists(lists, { ...query, tag: [] }) : matching;
  const result = { lists, key, matching, tags: collectTags(tagBase) };
  recent.unshift(result);
  recent.length = Math.min(recent.length, recentLimit);
  return result;
}

export async function searchPrompts(query: PromptSearchQuery = {}): Promise<PromptSearchResult> {
  const lists = await loadEnabledPromptLists();
  const keyword = (query.keyword ?? '').trim().toLowerCase();
  const tag = query.tag ?? [];
  const category = query.category ?? allCategory;
  const page = Math.max(1, whole(query.page, 1));
  const pageSize = Math.min(100, Math.max(1, whole(query.pageSize, 20)));
  const { matching, tags } = filtered(lists, { keyword, tag, category });
  const start = (page - 1) * pageSize;
  return {
    items: matching.slice(start, start + pageSize),
    total: matching.length,
    tags: [...tags],
    // Sources sharing a name form one category, so the name is listed once.
    categories: [...new Set(enabledNames())],
  };
}
