import { describe, expect, it } from 'vitest';

import { createAssetMediaLinks } from './assetMediaLinks';
import type { AssetItem } from './assetStore';

const image = (n: number): AssetItem => ({
  id: `a${n}`,
  kind: 'image',
  title: `A${n}`,
  coverUrl: 'blob:stale',
  tags: [],
  source: '',
  data: { dataUrl: 'blob:stale', storageKey: `image:k${n}` },
  createdAt: 'c',
  updatedAt: 'u',
});

/**
 * 250 stored images loaded and handed to the background linking, as the store's load does. The
 * background's other reads wait until the page's own have been read, so how many it began by the
 * time the page is linked does not hang on the pace of the machine's timers.
 */
function loaded(page: readonly string[]) {
  let assets: AssetItem[] = [];
  const store = { getState: () => ({ assets }), setState: (p: { assets: AssetItem[] }) => void (assets = p.assets) };
  let started = 0;
  let pageRead = 0;
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  // Each medium takes a database read: a few milliseconds.
  const relink = async (item: AssetItem) => {
    started += 1;
    const own = page.includes(item.id);
    if (!own) await released;
    await new Promise((r) => setTimeout(r, 2));
    if (own && ++pageRead === page.length) release();
    return { ...item, coverUrl: `blob:${item.id}`, data: { ...item.data, dataUrl: `blob:${item.id}` } };
  };
  const links = createAssetMediaLinks(store, relink);
  assets = links.defer(Array.from({ length: 250 }, (_, n) => image(n)));
  void links.linkAllInBackground();
  return { links, started: () => started, assets: () => assets };
}

describe('linking My Assets media after the load', () => {
  it.each([
    ['the first page', 0],
    ['a page further down', 120],
  ])('%s on screen waits for its own media, not for a long run of others', async (_, from) => {
    const page = Array.from({ length: 10 }, (_, n) => `a${from + n}`);
    const { links, started, assets } = loaded(page);
    await links.link(page);
    expect(assets().filter((a) => page.includes(a.id)).every((a) => a.coverUrl === `blob:${a.id}`)).toBe(true);
    // Besides the page's own ten, at most a short slice of the background's.
    expect(started()).toBeLessThanOrEqual(30);
    await links.whenAllLinked();
    expect(assets().every((a) => a.coverUrl === `blob:${a.id}`)).toBe(true);
  });
});
