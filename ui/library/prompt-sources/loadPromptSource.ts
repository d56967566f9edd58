// Reading a source's items: from the cache while it serves, refreshing when it is stale.
import { readPromptCache } from './promptCache';
import { usePromptSourceStore } from './promptSourceStore';
import { decoratePromptItem, findPromptSource, refreshPromptSourceById, refreshPromptSourceOnce } from './refreshPromptSource';
import { sourceSignature } from './sourceSignature';
import { promptCacheMaxAgeMs, type PromptSource, type SourcedPromptItem } from './types';

async function cachedItems(source: PromptSource): Promise<SourcedPromptItem[]> {
  return (await readPromptCache(source.id))?.items ?? [];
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
  return entry.items.map((item) => decoratePromptItem(item, source));
}

export function loadPromptSource(sourceId: string): Promise<SourcedPromptItem[]> {
  return Promise.resolve().then(() => loadSourceItems(findPromptSource(sourceId)));
}

export async function forceLoadPromptSource(sourceId: string): Promise<SourcedPromptItem[]> {
  await refreshPromptSourceById(sourceId);
  return loadPromptSource(sourceId);
}

/** Every enabled source, in list order; one that cannot load contributes nothing. */
export async function loadAllPromptItems(): Promise<SourcedPromptItem[]> {
  const sources = usePromptSourceStore.getState().sources.filter((s) => s.enabled);
  const lists = await Promise.all(sources.map((source) => loadSourceItems(source).catch(() => [] as SourcedPromptItem[])));
  return lists.flat();
}
