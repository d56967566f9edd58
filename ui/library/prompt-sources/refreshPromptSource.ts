// Refreshing a source's cache: at most one refresh per source at a time; a failure keeps the
// previous items and records the message.
import { t } from '../../app/i18n';
import { errorText } from '../../shell/bridge';
import { fetchPromptSource } from './fetchPromptSource';
import { readPromptCache, writePromptCache } from './promptCache';
import { usePromptSourceStore } from './promptSourceStore';
import { sourceSignature } from './sourceSignature';
import type { PromptItem, PromptRefreshResult, PromptRefreshSummary, PromptSource, SourcedPromptItem } from './types';

/** The item as handed out, under the source's current name. */
export function decoratePromptItem(item: PromptItem, source: PromptSource): SourcedPromptItem {
  return {
    ...item,
    description: item.description ?? '',
    referenceImageUrls: item.referenceImageUrls ?? [],
    sourceId: source.id,
    category: source.name,
    githubUrl: item.sourceUrl || source.homepage,
  };
}

async function refreshPromptSource(source: PromptSource): Promise<PromptRefreshResult> {
  const previous = await readPromptCache(source.id);
  const base = { sourceId: source.id, sourceName: source.name };
  let items: SourcedPromptItem[];
  try {
    items = (await fetchPromptSource(source)).map((item) => decoratePromptItem(item, source));
  } catch (error) {
    const lastError = errorText(error);
    const kept = previous?.items ?? [];
    const lastSuccessAt = previous?.lastSuccessAt ?? '';
    await writePromptCache({
      sourceId: source.id,
      items: kept,
      count: kept.length,
      fetchedAt: previous?.fetchedAt ?? 0,
      lastSuccessAt,
      lastError,
      signature: previous?.signature ?? sourceSignature(source),
    });
    return { ...base, count: kept.length, lastSuccessAt, lastError, success: false };
  }
  const now = Date.now();
  const lastSuccessAt = new Date(now).toISOString();
  await writePromptCache({ sourceId: source.id, items, count: items.length, fetchedAt: now, lastSuccessAt, lastError: '', signature: sourceSignature(source) });
  return { ...base, count: items.length, lastSuccessAt, lastError: '', success: true };
}

export const promptRefreshesInFlight = new Map<string, Promise<PromptRefreshResult>>();

export function refreshPromptSourceOnce(source: PromptSource): Promise<PromptRefreshResult> {
  const running = promptRefreshesInFlight.get(source.id);
  if (running) return running;
  const refresh = refreshPromptSource(source).finally(() => promptRefreshesInFlight.delete(source.id));
  promptRefreshesInFlight.set(source.id, refresh);
  return refresh;
}

export function findPromptSource(sourceId: string): PromptSource {
  const source = usePromptSourceStore.getState().sources.find((s) => s.id === sourceId);
  if (!source) throw new Error(t('prompts.sourceMissing'));
  return source;
}

export async function refreshPromptSourceById(sourceId: string): Promise<PromptRefreshResult> {
  const result = await refreshPromptSourceOnce(findPromptSource(sourceId));
  if (!result.success) throw new Error(result.lastError);
  return result;
}

export function summariseRefreshes(results: PromptRefreshResult[]): PromptRefreshSummary {
  const successCount = results.filter((r) => r.success).length;
  return { results, total: results.reduce((sum, r) => sum + r.count, 0), successCount, failureCount: results.length - successCount };
}

const enabledSources = () => usePromptSourceStore.getState().sources.filter((s) => s.enabled);

export async function refreshAllPromptSources(): Promise<PromptRefreshSummary> {
  return summariseRefreshes(await Promise.all(enabledSources().map(refreshPromptSourceOnce)));
}

/** Due: never succeeded, failed last time, older than the limit, or edited since. */
export async function refreshStalePromptSources(maxAgeMs: number): Promise<PromptRefreshSummary> {
  const now = Date.now();
  const candidates = enabledSources();
  const due = await Promise.all(
    candidates.map(async (source) => {
      const entry = await readPromptCache(source.id);
      if (!entry) return true;
      const success = Date.parse(entry.lastSuccessAt);
      if (!entry.lastSuccessAt || Number.isNaN(success) || entry.lastError) return true;
      return now - success >= maxAgeMs || entry.signature !== sourceSignature(source);
    }),
  );
  const sources = candidates.filter((_, i) => due[i]);
  return summariseRefreshes(await Promise.all(sources.map(refreshPromptSourceOnce)));
}
