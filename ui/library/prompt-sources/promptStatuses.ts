import { readPromptCache } from './promptCache';
import { usePromptSourceStore } from './promptSourceStore';
import type { PromptSourceStatus } from './types';

export async function readPromptSourceStatuses(): Promise<Record<string, PromptSourceStatus>> {
  const sources = usePromptSourceStore.getState().sources;
  const entries = await Promise.all(sources.map((s) => readPromptCache(s.id)));
  const statuses: Record<string, PromptSourceStatus> = {};
  sources.forEach((source, i) => {
    const entry = entries[i];
    statuses[source.id] = { sourceId: source.id, count: entry?.items.length ?? 0, lastSuccessAt: entry?.lastSuccessAt ?? '', lastError: entry?.lastError ?? '' };
  });
  return statuses;
}
