import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../../app/i18n';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import type { EnvelopeStorage, PersistedEnvelope } from '../../canvas-model/persist/envelope';
import { formatPromptDate } from './formatPromptDate';
import { loadPromptSource, loadSourceItems } from './loadPromptSource';
import { normalizePromptItems } from './normalizePromptItems';
import { forgetPromptCacheMemory, readPromptCache, writePromptCache } from './promptCache';
import { builtInPromptSources } from './promptSources';
import { createPromptSourceStore, usePromptSourceStore, type PromptSourcePersisted } from './promptSourceStore';
import { refreshPromptSourceOnce } from './refreshPromptSource';
import { searchPrompts } from './searchPrompts';
import { sourceSignature } from './sourceSignature';
import { promptCollectionMaxBytes, type PromptSource, type SourcedPromptItem } from './types';

// The page keeps the fetch it had at start; here it follows the stand-in each case puts in place.
vi.mock('../../extensions/pluginGuard', async (original) => ({
  ...(await original<typeof import('../../extensions/pluginGuard')>()),
  trustedFetch: (input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init),
}));

const user = (fields: Partial<PromptSource> = {}): PromptSource => ({ id: 'mine', name: 'Mine', url: 'http://prompts.test/lib/list.json', homepage: '', enabled: true, builtIn: false, ...fields });
// Plain-http collections use the page's fetch, which these tables stand in for.
const httpsUser = user({ url: 'https://prompts.test/lib/list.json' });
const builtIn = builtInPromptSources[0];
const element = (n: number, fields: Record<string, unknown> = {}) => ({ id: `e${n}`, title: `Title ${n}`, prompt: `Prompt ${n}`, tags: ['t'], ...fields });

const calls: string[] = [];
function serve(answers: Record<string, () => Response>) {
  vi.stubGlobal('fetch', (input: string) => {
    calls.push(input);
    const answer = answers[input];
    return Promise.resolve(answer ? answer() : new Response('missing', { status: 404 }));
  });
}
const json = (value: unknown) => () => new Response(JSON.stringify(value), { status: 200 });

beforeAll(async () => {
  await i18n.changeLanguage('en-US');
});
beforeEach(async () => {
  calls.length = 0;
  const db = await openEndlessBoardDb();
  await db.clear(endlessBoardStores.promptCache);
  forgetPromptCacheMemory();
  usePromptSourceStore.setState({ sources: [...builtInPromptSources] });
});
afterEach(() => vi.unstubAllGlobals());

describe('normalising a collection', () => {
  const withBlankThird = [element(1), element(2), { title: 'third', prompt: 'p' }];
  const long = Array.from({ length: 12345 }, (_, i) => (i === 12344 ? { title: 'last', prompt: 'p' } : { title: '', prompt: 'x' }));
  it.each([
    ['an element without id in position 3', withBlankThird, builtIn, (items: ReturnType<typeof normalizePromptItems>) => items[2].id, `${builtIn.id}-0003`],
    ['an element without id in position 12345', long, builtIn, (items: ReturnType<typeof normalizePromptItems>) => items[0].id, `${builtIn.id}-12345`],
    ['a repeated id: the first wins', [element(1), element(1, { title: 'second' })], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items.map((i) => i.title), ['Title 1']],
    ['a title of blanks is skipped', [element(1, { title: '   ' }), element(2)], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items.map((i) => i.id), ['e2']],
    ['a numeric title', [element(1, { title: 42 })], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items[0].title, '42'],
    ['a bare cover name at an https address', [element(1, { coverUrl: 'cat.png' })], httpsUser, (items: ReturnType<typeof normalizePromptItems>) => items[0].coverUrl, 'https://prompts.test/lib/cat.png'],
    ['a bare cover name in a built-in', [element(1, { coverUrl: 'cat.png' })], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items[0].coverUrl, 'cat.png'],
    ['no cover: the first example image', [element(1, { referenceImageUrls: [' ', 'a.png', 7] })], httpsUser, (items: ReturnType<typeof normalizePromptItems>) => [items[0].coverUrl, items[0].referenceImageUrls], ['https://prompts.test/lib/a.png', ['https://prompts.test/lib/a.png', 'https://prompts.test/lib/7']]],
    ['optional fields only when set', [element(1, { imageMode: ' edit ', imageModel: '', imageCount: '0' }), element(2, { imageCount: '3' })], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items.map((i) => [i.imageMode, 'imageModel' in i, i.imageCount]), [['edit', false, undefined], [undefined, false, 3]]],
    ['only web addresses survive, written or resolved', [element(1, { coverUrl: 'javascript:alert(1)', sourceUrl: ' JavaScript:alert(1)', referenceImageUrls: ['file:///etc/passwd', 'data:image/png;base64,AA', 'java\tscript:x', 'HTTPS://cdn.test/a.png', 'b.png'] })], httpsUser, (items: ReturnType<typeof normalizePromptItems>) => [items[0].coverUrl, items[0].sourceUrl, items[0].referenceImageUrls], ['https://cdn.test/a.png', '', ['https://cdn.test/a.png', 'https://prompts.test/lib/b.png']]],
    ['a collection read from a file resolves to no file addresses', [element(1, { coverUrl: 'cat.png' })], user({ url: 'file:///home/me/list.json' }), (items: ReturnType<typeof normalizePromptItems>) => items[0].coverUrl, ''],
    ['a non-record element is skipped', [null, 'x', element(2)], builtIn, (items: ReturnType<typeof normalizePromptItems>) => items.map((i) => i.id), ['e2']],
  ])('%s', (_name, elements, source, pick, expected) => {
    expect(pick(normalizePromptItems(elements as unknown[], source))).toEqual(expected);
  });

  it('signs the source by its name and addresses', () => {
    expect(sourceSignature({ name: '', url: '', homepage: '' })).toBe('2:320');
    expect(sourceSignature(user())).not.toBe(sourceSignature(user({ name: 'Renamed' })));
  });
});

describe('fetch errors', () => {
  const name = (s: PromptSource) => s.name;
  it.each([
    ['404', user(), () => new Response('gone', { status: 404 }), (s: PromptSource) => i18n.t('config.promptSources.runtime.fetchFailed', { name: name(s), error: i18n.t('config.promptSources.runtime.requestFailed', { status: 404 }) })],
    ['bad JSON', user(), () => new Response('{oops', { status: 200 }), (s: PromptSource) => expect.stringContaining(`Failed to fetch “${name(s)}”: `)],
    ['a record as root', user(), json({ items: [] }), (s: PromptSource) => i18n.t('config.promptSources.runtime.invalidRoot', { name: name(s) })],
    ['an empty built-in', builtIn, json([]), (s: PromptSource) => i18n.t('config.promptSources.runtime.noPrompts', { name: name(s) })],
    ['an empty user collection is healthy', user(), json([]), () => ''],
  ])('%s', async (_name, source, answer, message) => {
    serve({ [source.url]: answer });
    const result = await refreshPromptSourceOnce(source);
    expect(result.lastError).toEqual(message(source));
    expect(result.success).toBe(result.lastError === '');
    const entry = await readPromptCache(source.id);
    expect(entry).toMatchObject({ count: 0, lastError: result.lastError });
  });

  it('stops reading a collection past the size cap, announced or not', async () => {
    const chunk = new Uint8Array(1024 * 1024).fill(0x20);
    let pulled = 0;
    const endless = () =>
      new Response(new ReadableStream<Uint8Array>({ pull: (c) => void ((pulled += chunk.byteLength), c.enqueue(chunk)) }, { highWaterMark: 0 }), { status: 200 });
    const tooLarge = i18n.t('config.promptSources.runtime.fetchFailed', { name: 'Mine', error: i18n.t('config.promptSources.runtime.tooLarge', { megabytes: 20 }) });
    serve({ [user().url]: endless });
    expect((await refreshPromptSourceOnce(user())).lastError).toBe(tooLarge);
    expect(pulled).toBeLessThanOrEqual(promptCollectionMaxBytes + 2 * chunk.byteLength);
    serve({ [user().url]: () => new Response('[]', { status: 200, headers: { 'content-length': String(promptCollectionMaxBytes + 1) } }) });
    expect((await refreshPromptSourceOnce(user())).lastError).toBe(tooLarge);
    serve({ [user().url]: () => new Response(JSON.stringify([element(1, { title: '标题' })]), { status: 200 }) });
    expect((await refreshPromptSourceOnce(user())).success).toBe(true);
  });

  it('keeps the previous items when a refresh fails', async () => {
    serve({ [user().url]: json([element(1)]) });
    await refreshPromptSourceOnce(user());
    serve({ [user().url]: () => new Response('', { status: 500 }) });
    const result = await refreshPromptSourceOnce(user());
    expect(result).toMatchObject({ success: false, count: 1 });
    expect((await readPromptCache('mine'))?.items.map((i) => i.id)).toEqual(['e1']);
  });
});

describe('caching', () => {
  const entryFor = async (source: PromptSource, fields: Partial<Parameters<typeof writePromptCache>[0]> = {}) => {
    const items = normalizePromptItems([element(1)], source).map((i) => ({ ...i, sourceId: source.id, category: source.name, githubUrl: '' })) as SourcedPromptItem[];
    await writePromptCache({ sourceId: source.id, items, count: 1, fetchedAt: Date.now() - 2 * 3600_000, lastSuccessAt: '2026-01-01T00:00:00Z', lastError: '', signature: sourceSignature(source), ...fields });
  };

  it('an hour-old built-in cache answers at once and refreshes once in the background', async () => {
    await entryFor(builtIn);
    let release!: () => void;
    vi.stubGlobal('fetch', (input: string) => {
      calls.push(input);
      return new Promise<Response>((resolve) => (release = () => resolve(json([element(9)])())));
    });
    const items = await loadSourceItems(builtIn);
    expect(items.map((i) => i.id)).toEqual(['e1']);
    await vi.waitFor(() => expect(calls).toEqual([builtIn.url]));
    release();
    await vi.waitFor(async () => expect((await readPromptCache(builtIn.id))?.items.map((i) => i.id)).toEqual(['e9']));
  });

  it('an empty built-in cache waits for the refresh', async () => {
    await entryFor(builtIn, { items: [], count: 0 });
    serve({ [builtIn.url]: json([element(5)]) });
    expect((await loadSourceItems(builtIn)).map((i) => i.id)).toEqual(['e5']);
  });

  it('a renamed user source shows the new category at once', async () => {
    await entryFor(user(), { fetchedAt: Date.now() });
    serve({ [user().url]: json([element(1)]) });
    const items = await loadSourceItems(user({ name: 'Renamed' }));
    expect(items.map((i) => i.category)).toEqual(['Renamed']);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
  });

  it('two loads without a cache make one fetch', async () => {
    serve({ [user().url]: json([element(1)]) });
    const [a, b] = await Promise.all([loadSourceItems(user()), loadSourceItems(user())]);
    expect(a).toEqual(b);
    expect(calls).toHaveLength(1);
  });

  it('a source that never loaded fails with its error on every load until a fetch succeeds', async () => {
    serve({});
    await expect(loadSourceItems(user())).rejects.toThrow('Request failed (404)');
    await expect(loadSourceItems(user())).rejects.toThrow('Request failed (404)');
    expect(calls).toHaveLength(2);
    serve({ [user().url]: json([element(1)]) });
    expect((await loadSourceItems(user())).map((i) => i.id)).toEqual(['e1']);
  });
});

describe('search', () => {
  const a = user({ id: 'a', name: 'Same', url: 'http://a.test/a.json' });
  const b = user({ id: 'b', name: 'Same', url: 'http://b.test/b.json' });
  const c = user({ id: 'c', name: 'Other', url: 'http://c.test/c.json' });
  beforeEach(() => {
    usePromptSourceStore.setState({ sources: [a, b, c] });
    const many = Array.from({ length: 150 }, (_, i) => element(i, { tags: [i % 2 ? 'odd' : 'even'] }));
    serve({
      [a.url]: json([element(1, { tags: ['x', 'a'] }), element(2, { tags: ['b'] }), element(3, { tags: ['c'], title: 'Lighthouse' })]),
      [b.url]: json([element(1, { tags: ['a'] })]),
      [c.url]: json(many),
    });
  });
  it.each([
    ['page 0 is page 1', { page: 0, pageSize: 2 }, { ids: ['a/e1', 'a/e2'], total: 154 }],
    ['pageSize 500 is 100', { pageSize: 500 }, { count: 100 }],
    ['pageSize 0 is 1', { pageSize: 0 }, { count: 1 }],
    ['tags are OR-ed; the tag list stays whole', { tag: ['a', 'b'], category: 'Same' }, { ids: ['a/e1', 'a/e2', 'b/e1'], tags: ['x', 'a', 'b', 'c'] }],
    ['category "all" filters nothing', { category: 'all' }, { total: 154 }],
    ['two sources with one name form one category, listed once', { category: 'Same' }, { total: 4, categories: ['Same', 'Other'] }],
    ['the keyword reads title, tags and category', { keyword: '  LIGHTHOUSE ' }, { ids: ['a/e3'] }],
  ])('%s', async (_name, query, expected) => {
    const result = await searchPrompts(query);
    if ('ids' in expected) expect(result.items.map((i) => `${i.sourceId}/${i.id}`)).toEqual(expected.ids);
    if ('count' in expected) expect(result.items).toHaveLength(expected.count);
    if ('total' in expected) expect(result.total).toBe(expected.total);
    if ('tags' in expected) expect(result.tags).toEqual(expected.tags);
    if ('categories' in expected) expect(result.categories).toEqual(expected.categories);
  });

  it('leaves a disabled source out but still loads it by id', async () => {
    usePromptSourceStore.setState({ sources: [a, { ...c, enabled: false }] });
    const result = await searchPrompts({});
    expect(result).toMatchObject({ total: 3, categories: ['Same'] });
    expect(await loadPromptSource(c.id)).toHaveLength(150);
  });
});

describe('the source store', () => {
  const memory = (stored: unknown): EnvelopeStorage<PromptSourcePersisted> & { written: PersistedEnvelope<PromptSourcePersisted>[] } => {
    const written: PersistedEnvelope<PromptSourcePersisted>[] = [];
    return { written, getItem: () => (stored === undefined ? null : (stored as PersistedEnvelope<PromptSourcePersisted>)), setItem: (_k, e) => void written.push(e), removeItem: () => undefined };
  };

  it('merges the stored state into the defaults on load', () => {
    const storage = memory({
      state: {
        sources: [
          { id: 'mine', name: ' Mine ', url: 'https://x.test/a.json', builtIn: false },
          { ...builtInPromptSources[2], name: 'Old name', enabled: false },
          { id: 'retired-built-in', name: 'Gone', builtIn: true },
          { id: '', name: 'No id' },
        ],
        schedule: { intervalMinutes: 60 },
      },
      version: 0,
    });
    const store = createPromptSourceStore(storage);
    const { sources, schedule } = store.getState();
    expect(sources.slice(0, 7).map((s) => [s.id, s.name, s.enabled])).toEqual(builtInPromptSources.map((s, i) => [s.id, s.name, i !== 2]));
    expect(sources.slice(7).map((s) => [s.name, s.enabled, s.builtIn])).toEqual([
      ['Mine', true, false],
      ['No id', true, false],
    ]);
    expect(sources[8].id).toMatch(/^[\w-]{21}$/);
    expect(schedule).toEqual({ intervalMinutes: 60, lastFetchedAt: '' });
    expect(storage.written).toEqual([]);
  });

  it('starts from the built-ins and writes the envelope on a change; built-ins stay', () => {
    const storage = memory(undefined);
    const store = createPromptSourceStore(storage);
    store.getState().saveSource(user());
    store.getState().removeSource(builtIn.id);
    store.getState().saveSource({ ...builtIn, name: 'Hijacked' });
    store.getState().toggleSource(builtIn.id, false);
    const last = storage.written.at(-1)!;
    expect(Object.keys(last.state)).toEqual(['sources', 'schedule']);
    expect(last.state.sources.map((s) => [s.id, s.name, s.enabled])[0]).toEqual([builtIn.id, builtIn.name, false]);
    expect(last.state.sources.at(-1)?.id).toBe('mine');
    expect(last.version).toBe(0);
  });
});

describe('the shipped collections', () => {
  const publicDir = fileURLToPath(new URL('../../public', import.meta.url));
  it('every built-in file exists, normalises whole and names covers that exist', () => {
    expect(readdirSync(`${publicDir}/prompt-sources`).filter((f) => f.endsWith('.json')).sort()).toEqual(builtInPromptSources.map((s) => `${s.id}.json`).sort());
    for (const source of builtInPromptSources) {
      const raw = JSON.parse(readFileSync(`${publicDir}${source.url}`, 'utf8')) as Record<string, unknown>[];
      const items = normalizePromptItems(raw, source);
      expect(items.length, source.id).toBe(raw.length);
      for (const [i, item] of items.entries()) {
        expect(item.id).toMatch(new RegExp(`^${source.id}:[0-9a-f]{16}$`));
        expect(raw[i].sourceId).toBe(source.id);
        expect(item.tags.length).toBeGreaterThanOrEqual(1);
        expect(item.tags.length).toBeLessThanOrEqual(9);
        for (const url of [item.coverUrl, ...item.referenceImageUrls]) {
          expect(url.startsWith('/prompt-sources/'), url).toBe(true);
          expect(existsSync(`${publicDir}${url}`), url).toBe(true);
        }
      }
    }
  });
});

describe('formatPromptDate', () => {
  it.each([
    ['2026-03-04T05:06:07Z', 'en-US', '03/04/2026'],
    ['2026-03-04T05:06:07Z', 'zh-CN', '2026/03/04'],
    ['not a date', 'en-US', ''],
    ['', 'zh-CN', ''],
  ])('%s in %s', (date, language, expected) => {
    expect(formatPromptDate(date, language)).toBe(expected);
  });
});
