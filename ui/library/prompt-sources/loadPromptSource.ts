// Reading a source's items: from the cache while it serves, refreshing when it is stale.
import { readPromptCache } from './promptCache';
import { decoratedEntryItems } from './promptIndex';
import { usePromptSourceStore } from './promptSourceStore';
import { findPromptSource, refreshPromptSourceById, refreshPromptSourceOnce } from './refreshPromptSource';
import { sourceSignature } from './sourceSignature';
import { promptCacheMaxAgeMs, type PromptSource, type SourcedPromptItem } from './types';

async function cachedItems(source: PromptSource): Promise<SourcedPromptItem[]> {
  const entry = await readPromptCache(source.id);
  return entry ? decoratedEntryItems(entry, source) : [];
}

export async function loadSourceItems(source: PromptSource): Promise<SourcedPromptItem[]> {
  const entry = await readPromptCache(source.id);
  // An entry that never held a successful fetch only records the failure: it is no data.
  if (!entry || !entry.lastSuccessAt) {
    const result = await refreshPromptSourceOnce(source);
    if (!result.success) throw new Error(result.lastError);
    return cachedItems(source);
  }
  const signatureChanged = entry.signature !== sourceSignature(source);
  const stale = signatureChanged || Date.now() - entry.fetchedAt >= promptCacheMaxAgeMs;
  if (stale && source.builtIn && (entry.items.length === 0 || signatureChanged)) {
    const result = await refreshPromptSourceOnce(source);
    if (result.success) return cachedItems(source);
  } else if (stale) {
    void refreshPromptSourceOnce(source).catch(() => undefined);
  }
  return decoratedEntryItems(entry, source);
}

export function loadPromptSource(sourceId: string): Promise<SourcedPromptItem[]> {
  return Promise.resolve().then(() => loadSourceItems(findPromptSource(sourceId)));
}

export async function forceLoadPromptSource(sourceId: string): Promise<SourcedPromptItem[]> {
  await refreshPromptSourceById(sourceId);
  return loadPromptSource(sourceId);
}

const nothing: SourcedPromptItem[] = [];

/** The items of every enabled source, one list per source in list order; one that cannot load contributes nothing. */
export function loadEnabledPromptLists(): Promise<SourcedPromptItem[][]> {
  const sources = usePromptSourceStore.getState().sources.filter((s) => s.enabled);
  return Promise.all(sources.map((source) => loadSourceItems(source).catch(() => nothing)));
}

export async function loadAllPromptItems(): Promise<SourcedPromptItem[]> {
  return (await loadEnabledPromptLists()).flat();
}
