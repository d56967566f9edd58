// One cache entry per source in the page database's "prompt_cache" store. Entries read or
// written once are kept in memory: a large collection costs a long read, and every search
// needs it. Only writePromptCache writes the store, so the memory never lags behind it.
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import type { PromptCacheEntry } from './types';

const cacheKey = (sourceId: string) => `prompt-source:${sourceId}`;

const inMemory = new Map<string, PromptCacheEntry>();

export async function readPromptCache(sourceId: string): Promise<PromptCacheEntry | undefined> {
  const held = inMemory.get(sourceId);
  if (held) return held;
  const db = await openEndlessBoardDb();
  const value = (await db.get(endlessBoardStores.promptCache, cacheKey(sourceId))) as PromptCacheEntry | undefined;
  if (!value || !Array.isArray(value.items)) return undefined;
  // A write that landed while this read ran is the newer one.
  const raced = inMemory.get(sourceId);
  if (raced) return raced;
  inMemory.set(sourceId, value);
  return value;
}

export async function writePromptCache(entry: PromptCacheEntry): Promise<void> {
  const db = await openEndlessBoardDb();
  await db.put(endlessBoardStores.promptCache, entry, cacheKey(entry.sourceId));
  inMemory.set(entry.sourceId, entry);
}

/** For code that changes the store behind this module's back (tests clearing it). */
export function forgetPromptCacheMemory(): void {
  inMemory.clear();
}
