// Search over the cached items of every enabled source; filtered in memory, paged afterwards.
import { loadAllPromptItems } from './loadPromptSource';
import { usePromptSourceStore } from './promptSourceStore';
import { allCategory, type PromptSearchQuery, type PromptSearchResult, type SourcedPromptItem } from './types';

export const isCategoryFilter = (category: string | undefined): category is string => !!category && category !== allCategory;

export function filterPromptItems(items: readonly SourcedPromptItem[], query: { keyword: string; tag: readonly string[]; category?: string }): SourcedPromptItem[] {
  const { keyword, tag, category } = query;
  return items.filter((item) => {
    if (isCategoryFilter(category) && item.category !== category) return false;
    if (tag.length > 0 && !item.tags.some((t) => tag.includes(t))) return false;
    if (keyword) {
      const text = [item.title, item.prompt, item.description, item.category, ...item.tags].join(' ').toLowerCase();
      if (!text.includes(keyword)) return false;
    }
    return true;
  });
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

export async function searchPrompts(query: PromptSearchQuery = {}): Promise<PromptSearchResult> {
  const items = await loadAllPromptItems();
  const keyword = (query.keyword ?? '').trim().toLowerCase();
  const tag = query.tag ?? [];
  const category = query.category ?? allCategory;
  const page = Math.max(1, whole(query.page, 1));
  const pageSize = Math.min(100, Math.max(1, whole(query.pageSize, 20)));
  const matching = filterPromptItems(items, { keyword, tag, category });
  const tagBase = tag.length > 0 ? filterPromptItems(items, { keyword, tag: [], category }) : matching;
  const start = (page - 1) * pageSize;
  return {
    items: matching.slice(start, start + pageSize),
    total: matching.length,
    tags: collectTags(tagBase),
    // Sources sharing a name form one category, so the name is listed once.
    categories: [...new Set(enabledNames())],
  };
}
