// What a search needs of a cache entry, worked out once per entry: its items under the source's
// current fields, and each item's lower-cased search text. A refreshed entry is a new object,
// and a renamed source gives another decoration, so neither can serve stale items.
import { decoratePromptItem } from './refreshPromptSource';
import type { PromptCacheEntry, PromptSource, SourcedPromptItem } from './types';

const decorations = new WeakMap<PromptCacheEntry, { fields: string; items: SourcedPromptItem[] }>();
const texts = new WeakMap<readonly SourcedPromptItem[], string[]>();

const decorationFields = (source: PromptSource) => JSON.stringify([source.id, source.name, source.homepage]);

export function decoratedEntryItems(entry: PromptCacheEntry, source: PromptSource): SourcedPromptItem[] {
  const fields = decorationFields(source);
  const held = decorations.get(entry);
  if (held && held.fields === fields) return held.items;
  const items = entry.items.map((item) => decoratePromptItem(item, source));
  decorations.set(entry, { fields, items });
  return items;
}

export const promptSearchText = (item: SourcedPromptItem) => [item.title, item.prompt, item.description, item.category, ...item.tags].join(' ').toLowerCase();

/** The search texts of a list, in its order. */
export function searchTextsOf(items: readonly SourcedPromptItem[]): string[] {
  let held = texts.get(items);
  if (!held) {
    held = items.map(promptSearchText);
    texts.set(items, held);
  }
  return held;
}
