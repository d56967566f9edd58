// One cache entry per source in the page database's "prompt_cache" store.
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import type { PromptCacheEntry } from './types';

const cacheKey = (sourceId: string) => `prompt-source:${sourceId}`;

export async function readPromptCache(sourceId: string): Promise<PromptCacheEntry | undefined> {
  const db = await openEndlessBoardDb();
  const value = (await db.get(endlessBoardStores.promptCache, cacheKey(sourceId))) as PromptCacheEntry | undefined;
  return value && Array.isArray(value.items) ? value : undefined;
}

export async function writePromptCache(entry: PromptCacheEntry): Promise<void> {
  const db = await openEndlessBoardDb();
  await db.put(endlessBoardStores.promptCache, entry, cacheKey(entry.sourceId));
}
