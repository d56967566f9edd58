// Prompt collections for the picker and side panel suites: user sources whose cached items are
// fresh, so the page's own loading and search serve them without a network.
import { queryClient } from '../../app/queryClient';
import { builtInPromptSources } from '../prompt-sources/promptSources';
import { writePromptCache } from '../prompt-sources/promptCache';
import { usePromptSourceStore } from '../prompt-sources/promptSourceStore';
import { sourceSignature } from '../prompt-sources/sourceSignature';
import type { PromptSource, SourcedPromptItem } from '../prompt-sources/types';

export const fixtureSource = (id: string, name = id): PromptSource => ({ id, name, url: `https://prompts.invalid/${id}.json`, homepage: '', enabled: true, builtIn: false });

export const fixturePrompt = (source: PromptSource, n: number, tags: string[] = [], title = `Prompt ${n}`): SourcedPromptItem => ({
  id: `${source.id}:${String(n).padStart(16, '0')}`, title, prompt: `prompt text ${n}`, description: '', coverUrl: '', referenceImageUrls: [], tags,
  preview: '', createdAt: '2026-01-02T00:00:00Z', updatedAt: '2026-01-03T00:00:00Z', author: '', sourceUrl: '', sourceId: source.id, category: source.name, githubUrl: '',
});

/** Only these sources are enabled, each with its items cached a moment ago. */
export async function useFixtureSources(entries: Array<[PromptSource, SourcedPromptItem[]]>): Promise<void> {
  queryClient.clear();
  usePromptSourceStore.setState({ sources: [...builtInPromptSources.map((s) => ({ ...s, enabled: false })), ...entries.map(([s]) => s)] });
  for (const [source, items] of entries) {
    await writePromptCache({ sourceId: source.id, items, count: items.length, fetchedAt: Date.now(), lastSuccessAt: new Date().toISOString(), lastError: '', signature: sourceSignature(source) });
  }
}
