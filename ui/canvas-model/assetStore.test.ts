import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { createAssetStore, createAssetStoreStorage, useAsCleanupSource, type AssetItem, type NewAsset } from './assetStore';
import { createCanvasStore, useCanvasStore } from './canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from './db/endlessBoardDb';
import { registerCleanupSource } from './media/blobCleanup';
import { freshUploadGraceMs } from './media/blobTable';
import { ImageStore } from './media/imageStore';
import { setImageProbe } from './media/probes';
import { pngBlob, pngDataUrl, signatureProbe } from './media/testProbes';
import type { TextStorage } from './persist/envelope';

const KEY = 'endless-board:asset_store';

class MapStorage implements TextStorage {
  values = new Map<string, string>();
  writes: string[] = [];
  async getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  async setItem(key: string, text: string) {
    this.writes.push(text);
    this.values.set(key, text);
  }
  async removeItem(key: string) {
    this.values.delete(key);
  }
}

const envelope = (assets: unknown[], version = 0) => JSON.stringify({ state: { assets }, version });
const imageKeys = async () => (await (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.imageFiles)).sort();

async function loadStore(base: MapStorage) {
  const store = createAssetStore(createAssetStoreStorage(base));
  await store.persistence.loaded;
  useAsCleanupSource(store);
  return store;
}

const imageAsset = (storageKey: string): NewAsset => ({
  kind: 'image',
  title: 'pic',
  coverUrl: '',
  tags: [],
  source: 'Canvas',
  data: { dataUrl: 'blob:old', storageKey, width: 1, height: 1, bytes: 1, mimeType: 'image/png' },
});

beforeAll(async () => {
  await useCanvasStore.persistence.loaded;
});
beforeEach(async () => {
  setImageProbe(signatureProbe());
  await (await openEndlessBoardDb()).clear('image_files');
});
afterEach(() => {
  setImageProbe(null);
  vi.useRealTimers();
});

describe('My Assets actions', () => {
  it('puts the newest first; an update moves updatedAt and keeps createdAt', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-05-01T00:00:00.000Z'));
    const store = await loadStore(new MapStorage());
    const first = store.getState().addAsset({ kind: 'text', title: 'one', coverUrl: '', tags: [], source: 'Canvas', data: { content: '1' } });
    const second = store.getState().addAsset({ kind: 'text', title: 'two', coverUrl: '', tags: [], source: 'Canvas', data: { content: '2' } });
    expect(store.getState().assets.map((a) => a.id)).toEqual([second, first]);
    expect(first).toMatch(/^[A-Za-z0-9_-]{21}$/);
    vi.setSystemTime(new Date('2024-05-02T00:00:00.000Z'));
    store.getState().updateAsset(first, { title: 'renamed', createdAt: 'forged' });
    const updated = store.getState().assets.find((a) => a.id === first)!;
    expect(updated).toMatchObject({ title: 'renamed', createdAt: '2024-05-01T00:00:00.000Z', updatedAt: '2024-05-02T00:00:00.000Z' });
    const before = store.getState().assets;
    store.getState().updateAsset('unknown', { title: 'x' });
    expect(store.getState().assets).toBe(before);
  });
});

describe('loading My Assets', () => {
  it('moves an inline image into the image store, re-links keys and rewrites the list; text stays untouched', async () => {
    const kept = await ImageStore.setImageBlob('image:kept', pngBlob());
    const text: AssetItem = { id: 't', kind: 'text', title: 'T', coverUrl: '', tags: ['a'], source: 'Prompt', data: { content: 'hello' }, createdAt: 'c', updatedAt: 'u' };
    const inline: AssetItem = { id: 'i', kind: 'image', title: 'I', coverUrl: pngDataUrl, tags: [], source: 'Canvas', data: { dataUrl: pngDataUrl, width: 1, height: 1 }, createdAt: 'c', updatedAt: 'u' };
    const linked: AssetItem = { id: 'k', kind: 'image', title: 'K', coverUrl: 'blob:stale', tags: [], source: 'Canvas', data: { dataUrl: 'blob:stale', storageKey: 'image:kept' }, createdAt: 'c', updatedAt: 'u' };
    const gone: AssetItem = { id: 'g', kind: 'image', title: 'G', coverUrl: 'blob:stale', tags: [], source: 'Canvas', data: { dataUrl: 'blob:stale', storageKey: 'image:gone' }, createdAt: 'c', updatedAt: 'u' };
    const video: AssetItem = { id: 'v', kind: 'video', title: 'V', coverUrl: '', tags: [], source: 'Canvas', data: { url: 'https://x.example.test/v.mp4', storageKey: 'video:gone' }, createdAt: 'c', updatedAt: 'u' };
    const base = new MapStorage();
    base.values.set(KEY, envelope([text, inline, linked, gone, video]));

    const store = await loadStore(base);
    expect(store.getState().hydrated).toBe(true);
    // Keyed media are linked after the load: until then their addresses are empty, never stale.
    expect(store.getState().assets[2]).toMatchObject({ coverUrl: '', data: { dataUrl: '', storageKey: 'image:kept' } });
    await store.mediaLinks.whenAllLinked();
    const [t, i, k, g, v] = store.getState().assets;
    expect(t).toEqual(text);
    const data = i.data as { dataUrl: string; storageKey: string; bytes: number; mimeType: string };
    expect(data.storageKey).toMatch(/^image:/);
    expect(data.dataUrl).toMatch(/^blob:/);
    expect(i.coverUrl).toBe(data.dataUrl);
    expect(data).toMatchObject({ mimeType: 'image/png', bytes: pngBlob().size });
    expect(k.coverUrl).not.toBe('blob:stale');
    expect((k.data as { dataUrl: string }).dataUrl).toBe(k.coverUrl);
    expect(g.coverUrl).toBe('');
    expect((v.data as { url: string }).url).toBe('https://x.example.test/v.mp4');
    expect(kept).toMatch(/^blob:/);
    // The rebuilt list is written at once, so the moved image keeps its key; the links once more.
    expect(base.writes).toHaveLength(2);
    expect(JSON.parse(base.writes[0]).state.assets[1].data.storageKey).toBe(data.storageKey);
  });

  it('links what a view asks for first, and an item asked for by id comes back linked', async () => {
    await ImageStore.setImageBlob('image:one', pngBlob());
    const items = Array.from({ length: 250 }, (_, n) => ({ ...imageAsset('image:one'), id: `a${n}`, coverUrl: 'blob:stale', createdAt: 'c', updatedAt: 'u' }));
    const base = new MapStorage();
    base.values.set(KEY, envelope(items));
    const store = await loadStore(base);
    const last = await store.mediaLinks.linked('a249');
    expect(last?.coverUrl).toMatch(/^blob:/);
    expect(last?.coverUrl).not.toBe('blob:stale');
    expect((last?.data as { dataUrl: string }).dataUrl).toBe(last?.coverUrl);
    await store.mediaLinks.whenAllLinked();
    expect(store.getState().assets.every((a) => a.coverUrl === last?.coverUrl)).toBe(true);
    // An edit made meanwhile is kept: linking only fills what is still missing.
    store.getState().updateAsset('a0', { coverUrl: 'https://covers.test/mine.png' });
    await store.mediaLinks.link(['a0']);
    expect(store.getState().assets[0].coverUrl).toBe('https://covers.test/mine.png');
  });

  it('leaves an inline image that cannot be stored as it was', async () => {
    const broken: AssetItem = { id: 'b', kind: 'image', title: 'B', coverUrl: 'data:image/png;base64,AAAA', tags: [], source: 'Canvas', data: { dataUrl: 'data:image/png;base64,AAAA' }, createdAt: 'c', updatedAt: 'u' };
    const base = new MapStorage();
    base.values.set(KEY, envelope([broken]));
    const store = await loadStore(base);
    expect(store.getState().assets).toEqual([broken]);
    expect(await imageKeys()).toEqual([]);
  });
});

describe('removing assets and the clean-up', () => {
  it('deletes the blob of the removed asset unless the undo history still holds it', async () => {
    const store = await loadStore(new MapStorage());
    await ImageStore.setImageBlob('image:a', pngBlob());
    await ImageStore.setImageBlob('image:b', pngBlob());
    // Blobs set under a key stay protected for a while, like fresh uploads.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1);
    const a = store.getState().addAsset(imageAsset('image:a'));
    const b = store.getState().addAsset(imageAsset('image:b'));
    store.getState().removeAsset(a);
    await vi.waitFor(async () => expect(await imageKeys()).toEqual(['image:b']));
    // The canvas page hands in its undo history; a key there survives.
    const history = [{ nodes: [{ metadata: { storageKey: 'image:b' } }] }];
    store.getState().replaceAssets(store.getState().assets.filter((x) => x.id !== b));
    await store.getState().cleanupImages({ history });
    expect(await imageKeys()).toEqual(['image:b']);
  });

  it.each([
    ['assets a string', JSON.stringify({ state: { assets: 'a' }, version: 0 })],
    ['assets an object', JSON.stringify({ state: { assets: {} }, version: 0 })],
    ['an item that is not a record', JSON.stringify({ state: { assets: [null] }, version: 0 })],
  ])('treats a stored list the pages cannot read as a failed load: %s', async (_label, text) => {
    const base = new MapStorage();
    base.values.set(KEY, text);
    const store = await loadStore(base);
    expect(store.getState()).toMatchObject({ hydrated: true, loadFailed: true, assets: [] });
    store.getState().addAsset({ kind: 'text', title: 't', coverUrl: '', tags: [], source: 's', data: { content: 'x' } } as never);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(base.values.get(KEY)).toBe(text);
  });

  it('deletes nothing after a failed load of the asset list', async () => {
    const base = new MapStorage();
    base.values.set(KEY, envelope([], 1));
    const store = await loadStore(base);
    expect(store.getState()).toMatchObject({ hydrated: true, loadFailed: true });
    await ImageStore.setImageBlob('image:stored-elsewhere', pngBlob());
    store.getState().addAsset(imageAsset('image:new'));
    await store.getState().cleanupImages();
    expect(await imageKeys()).toEqual(['image:stored-elsewhere']);
    expect(base.values.get(KEY)).toBe(envelope([], 1));
  });

  it('after a failed load of the projects, deleting a node of a new project removes no stored blob', async () => {
    const assets = await loadStore(new MapStorage());
    const failing: TextStorage = { getItem: async () => 'not json', setItem: async () => undefined, removeItem: async () => undefined };
    const { createCanvasStoreStorage } = await import('./canvasStore');
    const projects = createCanvasStore(createCanvasStoreStorage(failing));
    await projects.persistence.loaded;
    registerCleanupSource('projects', {
      status: () => (projects.getState().loadFailed ? 'failed' : 'ready'),
      roots: () => projects.getState().projects,
    });
    await ImageStore.setImageBlob('image:of-a-stored-project', pngBlob());
    projects.getState().createProject('new');
    await assets.getState().cleanupImages({ nodes: [] });
    expect(await imageKeys()).toEqual(['image:of-a-stored-project']);
  });
});
