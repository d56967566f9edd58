// Pointing My Assets' stored images and videos at their blobs, after the list has loaded
// rather than before: one database read and one object URL per medium would hold back every
// page of the store for the sake of the one in view. Until an item is linked its addresses
// are empty (never the dead ones of an earlier run), so nothing shows a broken picture; a
// view links what it shows first, and whoever hands an asset on asks for it linked.
import type { AssetItem } from './assetStore';

type Relink = (item: AssetItem) => Promise<AssetItem>;

interface Store {
  getState(): { assets: AssetItem[] };
  setState(partial: { assets: AssetItem[] }): void;
}

const keyOf = (item: AssetItem) => {
  const data = item.data as Record<string, unknown> | undefined;
  return data && typeof data.storageKey === 'string' && data.storageKey ? data.storageKey : undefined;
};
const isLinkable = (item: AssetItem) => (item.kind === 'image' || item.kind === 'video') && !!keyOf(item);
const isBlob = (value: unknown) => typeof value === 'string' && value.startsWith('blob:');

/** The item with the addresses a load must rebuild taken out. */
function withoutAddresses(item: AssetItem): AssetItem {
  const data = item.data as Record<string, unknown>;
  if (item.kind === 'video') return { ...item, data: { ...data, url: '' } };
  return { ...item, coverUrl: isBlob(item.coverUrl) ? '' : item.coverUrl, data: { ...data, dataUrl: '' } };
}

/** The linked addresses, put into the current item only where they are still missing. */
function patched(current: AssetItem, original: AssetItem, linked: AssetItem): AssetItem {
  if (keyOf(current) !== keyOf(original)) return current;
  const data = current.data as Record<string, unknown>;
  const fresh = linked.data as Record<string, unknown>;
  if (current.kind === 'video') return data.url ? current : { ...current, data: { ...data, url: fresh.url } };
  const coverUrl = !current.coverUrl && isBlob(original.coverUrl) ? linked.coverUrl : current.coverUrl;
  const dataUrl = data.dataUrl ? data.dataUrl : fresh.dataUrl;
  if (coverUrl === current.coverUrl && dataUrl === data.dataUrl) return current;
  return { ...current, coverUrl, data: { ...data, dataUrl } };
}

// Short slices with a task between them: a page asking for what it shows meanwhile starts at
// once, and one whose items the running slice holds waits only for that slice.
export const backgroundLinkBatch = 20;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function createAssetMediaLinks(store: Store, relink: Relink) {
  const waiting = new Map<string, AssetItem>();
  const running = new Map<string, Promise<void>>();
  let all: Promise<void> = Promise.resolve();

  /** At load: the list with the addresses to rebuild emptied; each such item waits to be linked. */
  function defer(items: AssetItem[]): AssetItem[] {
    return items.map((item) => {
      if (!item || typeof item !== 'object' || !isLinkable(item)) return item;
      waiting.set(item.id, item);
      return withoutAddresses(item);
    });
  }

  /** Links the given items (those still waiting), all patched into the list in one change. */
  async function link(ids: readonly string[]): Promise<void> {
    const started: Array<Promise<[AssetItem, AssetItem | undefined]>> = [];
    const startedIds: string[] = [];
    const joined: Promise<void>[] = [];
    for (const id of ids) {
      const original = waiting.get(id);
      if (original) {
        waiting.delete(id);
        startedIds.push(id);
        started.push(relink(original).then((linked) => [original, linked] as [AssetItem, AssetItem | undefined], () => [original, undefined]));
      } else {
        const pending = running.get(id);
        if (pending) joined.push(pending);
      }
    }
    if (started.length > 0) {
      const done = Promise.all(started).then((results) => {
        const byId = new Map(results.filter(([, linked]) => linked).map(([original, linked]) => [original.id, { original, linked: linked! }]));
        if (byId.size === 0) return;
        const { assets } = store.getState();
        let changed = false;
        const next = assets.map((item) => {
          const found = byId.get(item.id);
          if (!found) return item;
          const result = patched(item, found.original, found.linked);
          changed ||= result !== item;
          return result;
        });
        if (changed) store.setState({ assets: next });
      });
      for (const id of startedIds) running.set(id, done);
      const settle = () => startedIds.forEach((id) => running.get(id) === done && running.delete(id));
      void done.then(settle, settle);
      joined.push(done);
    }
    await Promise.all(joined);
  }

  /** Everything still waiting, in list order, a slice at a time so the first items come first. */
  function linkAllInBackground(): Promise<void> {
    all = (async () => {
      const order = store.getState().assets.map((a) => a.id).filter((id) => waiting.has(id));
      for (let at = 0; at < order.length; at += backgroundLinkBatch) {
        await link(order.slice(at, at + backgroundLinkBatch));
        await nextTask();
      }
      // Items no longer in the list have nothing to link.
      waiting.clear();
    })();
    return all;
  }

  /** The item with working addresses, for handing on (inserting, archiving). */
  async function linked(id: string): Promise<AssetItem | undefined> {
    await link([id]);
    return store.getState().assets.find((a) => a.id === id);
  }

  return {
    defer,
    link,
    linked,
    linkAllInBackground,
    whenAllLinked: () => all,
    isWaiting: (id: string) => waiting.has(id) || running.has(id),
  };
}

export type AssetMediaLinks = ReturnType<typeof createAssetMediaLinks>;
