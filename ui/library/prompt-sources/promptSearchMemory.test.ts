// The search's in-memory copy of the caches never serves what the store no longer says.
import { QueryClient, type InfiniteData } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { invalidatePromptQueries } from './invalidatePromptQueries';
import { forgetPromptCacheMemory, writePromptCache } from './promptCache';
import { builtInPromptSources } from './promptSources';
import { usePromptSourceStore } from './promptSourceStore';
import { refreshPromptSourceOnce } from './refreshPromptSource';
import { searchPrompts } from './searchPrompts';
import { sourceSignature } from './sourceSignature';
import type { PromptSource, SourcedPromptItem } from './types';

// The page keeps the fetch it had at start; here it follows the stand-in each case puts in place.
vi.mock('../../extensions/pluginGuard', async (original) => ({
  ...(await original<typeof import('../../extensions/pluginGuard')>()),
  trustedFetch: (input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init),
}));

const source = (id: string, fields: Partial<PromptSource> = {}): PromptSource => ({ id, name: id, url: `http://prompts.test/${id}.json`, homepage: '', enabled: true, builtIn: false, ...fields });
const item = (s: PromptSource, n: number, title = `Title ${n}`): SourcedPromptItem => ({
  id: `${s.id}-${n}`, title, prompt: `prompt ${n}`, description: '', coverUrl: '', referenceImageUrls: [], tags: [`tag${n % 3}`],
  preview: '', createdAt: '', updatedAt: '', author: '', sourceUrl: '', sourceId: s.id, category: s.name, githubUrl: '',
});
const a = source('a');
const b = source('b');

async function cache(s: PromptSource, items: SourcedPromptItem[]) {
  await writePromptCache({ sourceId: s.id, items, count: items.length, fetchedAt: Date.now(), lastSuccessAt: new Date().toISOString(), lastError: '', signature: sourceSignature(s) });
}
const titles = async (keyword = '') => (await searchPrompts({ keyword, pageSize: 100 })).items.map((i) => `${i.category}/${i.title}`);

beforeEach(async () => {
  const db = await openEndlessBoardDb();
  await db.clear(endlessBoardStores.promptCache);
  forgetPromptCacheMemory();
  usePromptSourceStore.setState({ sources: [...builtInPromptSources.map((s) => ({ ...s, enabled: false })), a, b] });
  await cache(a, [item(a, 1), item(a, 2)]);
  await cache(b, [item(b, 1)]);
  // Warm: the same query answered before the change must not be answered from memory after it.
  expect(await titles('title')).toEqual(['a/Title 1', 'a/Title 2', 'b/Title 1']);
});
afterEach(() => vi.unstubAllGlobals());

describe('a change reaches the next search at once', () => {
  it.each([
    ['a refresh with new items', async () => {
      vi.stubGlobal('fetch', () => Promise.resolve(new Response(JSON.stringify([{ id: 'n', title: 'Title new', prompt: 'p' }]), { status: 200 })));
      expect((await refreshPromptSourceOnce(b)).success).toBe(true);
    }, ['a/Title 1', 'a/Title 2', 'b/Title new']],
    ['a source toggled off', async () => usePromptSourceStore.getState().toggleSource('a', false), ['b/Title 1']],
    ['a source saved under another name and address', async () => {
      vi.stubGlobal('fetch', () => new Promise<Response>(() => undefined));
      usePromptSourceStore.getState().saveSource({ ...b, name: 'Renamed', url: 'http://prompts.test/other.json' });
    }, ['a/Title 1', 'a/Title 2', 'Renamed/Title 1']],
    ['a source removed', async () => usePromptSourceStore.getState().removeSource('a'), ['b/Title 1']],
  ])('%s', async (_name, change, expected) => {
    await change();
    expect(await titles('title')).toEqual(expected);
  });

  it('pages of one query are slices of one result, and the tag list stays whole', async () => {
    await cache(a, Array.from({ length: 45 }, (_, i) => item(a, i + 1)));
    const pages = await Promise.all([1, 2, 3].map((page) => searchPrompts({ tag: ['tag1'], page, pageSize: 6 })));
    expect(pages.map((p) => p.items.length)).toEqual([6, 6, 4]);
    expect(new Set(pages.flatMap((p) => p.items.map((i) => i.id))).size).toBe(16);
    expect(pages[0].tags).toEqual(['tag1', 'tag2', 'tag0']);
  });
});

describe('invalidating the prompt queries', () => {
  it('starts an endless list again at its first page instead of refetching each loaded page', async () => {
    const client = new QueryClient();
    client.setQueryData<InfiniteData<{ page: number }, number>>(['prompts', '', [], 'all'], { pages: [1, 2, 3, 4].map((page) => ({ page })), pageParams: [1, 2, 3, 4] });
    await invalidatePromptQueries(client);
    expect(client.getQueryData<InfiniteData<{ page: number }, number>>(['prompts', '', [], 'all'])?.pageParams).toEqual([1]);
  });
});
