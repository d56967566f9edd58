// My Assets: the user's shelf of reusable texts, images and videos.
import { create } from 'zustand';

import { createAssetMediaLinks, type AssetMediaLinks } from './assetMediaLinks';
import { useCanvasStore } from './canvasStore';
import { randomId } from './ids';
import { registerCleanupSource } from './media/blobCleanup';
import { ImageStore } from './media/imageStore';
import { MediaStore } from './media/mediaStore';
import { createAppStateEnvelopeStorage } from './persist/appStateEnvelopeStorage';
import { appStateStorage } from './persist/appStateStorage';
import { bindPersistence, type PersistHandle } from './persist/bindPersistence';
import { persistKey, persistVersion, type EnvelopeStorage, type TextStorage } from './persist/envelope';

export type AssetKind = 'text' | 'image' | 'video';
export type AssetOrigin = 'canvas' | 'prompt-library' | 'image-page' | 'video-page' | 'director' | 'ecommerce';

export interface TextAssetData {
  content: string;
}
export interface ImageAssetData {
  dataUrl: string;
  storageKey?: string;
  width?: number;
  height?: number;
  bytes?: number;
  mimeType?: string;
}
export interface VideoAssetData {
  url: string;
  storageKey?: string;
  width?: number;
  height?: number;
  bytes?: number;
  mimeType?: string;
}

export interface AssetMetadata {
  source: AssetOrigin;
  nodeId?: string;
  prompt?: string;
  promptId?: string;
  githubUrl?: string;
  projectId?: string;
  shotId?: string;
  creativeId?: string;
  sourceUrl?: string;
  [key: string]: unknown;
}

export interface AssetItem {
  id: string;
  kind: AssetKind;
  title: string;
  coverUrl: string;
  tags: string[];
  source: string;
  note?: string;
  data: TextAssetData | ImageAssetData | VideoAssetData | Record<string, unknown>;
  metadata?: AssetMetadata;
  createdAt: string;
  updatedAt: string;
}

export type NewAsset = Omit<AssetItem, 'id' | 'createdAt' | 'updatedAt'>;

export const assetStoreKey = persistKey('asset_store');

export interface AssetPersisted {
  assets: AssetItem[];
}

export interface AssetStoreState {
  hydrated: boolean;
  loadFailed: boolean;
  assets: AssetItem[];
  addAsset(asset: NewAsset): string;
  updateAsset(id: string, patch: Partial<AssetItem>): void;
  removeAsset(id: string): void;
  replaceAssets(assets: AssetItem[]): void;
  cleanupImages(extra?: unknown): Promise<void>;
}

export interface AssetBlobStores {
  images: Pick<ImageStore, 'uploadImage' | 'resolveImageUrl' | 'cleanupUnusedImages'>;
  media: Pick<MediaStore, 'resolveMediaUrl' | 'cleanupUnusedMedia'>;
}

const pageStores: AssetBlobStores = { images: ImageStore, media: MediaStore };
const now = () => new Date().toISOString();
const startsWith = (value: unknown, prefix: string) => typeof value === 'string' && value.startsWith(prefix);

const storageKeyOf = (data: Record<string, unknown>) => (typeof data.storageKey === 'string' && data.storageKey ? data.storageKey : undefined);

/** Points a keyed image or video item at its stored blob; any other item is returned unchanged. */
export async function relinkAssetUrls(item: AssetItem, stores: AssetBlobStores = pageStores): Promise<AssetItem> {
  if (!item || typeof item !== 'object' || !item.data || typeof item.data !== 'object') return item;
  const data = item.data as Record<string, unknown>;
  const key = storageKeyOf(data);
  if (!key) return item;
  if (item.kind === 'video') {
    const url = await stores.media.resolveMediaUrl(key, typeof data.url === 'string' ? data.url : '');
    return { ...item, data: { ...data, url } };
  }
  if (item.kind !== 'image') return item;
  const dataUrl = await stores.images.resolveImageUrl(key, typeof data.dataUrl === 'string' ? data.dataUrl : '');
  const coverUrl = startsWith(item.coverUrl, 'blob:') ? await stores.images.resolveImageUrl(key, item.coverUrl) : item.coverUrl;
  return { ...item, coverUrl, data: { ...data, dataUrl } };
}

/** Re-links an item's media to the blob stores and moves an inline image into the image store. */
export async function rebuildAsset(item: AssetItem, stores: AssetBlobStores = pageStores): Promise<AssetItem> {
  if (!item || typeof item !== 'object' || !item.data || typeof item.data !== 'object') return item;
  const data = item.data as Record<string, unknown>;
  if (storageKeyOf(data) || item.kind !== 'image') return relinkAssetUrls(item, stores);
  if (!startsWith(data.dataUrl, 'data:image/')) return item;
  try {
    const stored = await stores.images.uploadImage(data.dataUrl as string);
    if (!stored.storageKey) return item;
    return {
      ...item,
      coverUrl: startsWith(item.coverUrl, 'data:image/') ? stored.url : item.coverUrl,
      data: { ...data, dataUrl: stored.url, storageKey: stored.storageKey, bytes: stored.bytes, mimeType: stored.mimeType },
    };
  } catch {
    // Left inline; the next start tries again.
    return item;
  }
}

export type AssetStoreStorage = EnvelopeStorage<AssetPersisted> & {
  /** Keyed media are then linked after the load, by these links, instead of during it. */
  linkLater?(links: AssetMediaLinks): void;
};

/** The asset store's adapter: immediate writes; the load moves inline images into the image store. */
export function createAssetStoreStorage(base: TextStorage = appStateStorage, stores: AssetBlobStores = pageStores): AssetStoreStorage {
  const envelopes = createAppStateEnvelopeStorage<AssetPersisted>(base);
  let links: AssetMediaLinks | undefined;
  return {
    linkLater(given) {
      links = given;
    },
    async getItem(key) {
      const envelope = await envelopes.getItem(key);
      if (!envelope || envelope.version !== persistVersion) return envelope;
      const assets = envelope.state.assets;
      if (!Array.isArray(assets) || !assets.every((a) => !!a && typeof a === 'object' && !Array.isArray(a))) {
        throw new Error('stored assets are not a list of items');
      }
      const rebuilt = links
        ? links.defer(await Promise.all(assets.map((item) => (storageKeyOf(item.data as Record<string, unknown>) ? item : rebuildAsset(item, stores)))))
        : await Promise.all(assets.map((item) => rebuildAsset(item, stores)));
      return { ...envelope, state: { ...envelope.state, assets: rebuilt } };
    },
    setItem: (key, envelope) => envelopes.setItem(key, envelope),
    removeItem: (key) => envelopes.removeItem(key),
  };
}

export function createAssetStore(storage: AssetStoreStorage, stores: AssetBlobStores = pageStores) {
  const useStore = create<AssetStoreState>()((set, get) => ({
    hydrated: false,
    loadFailed: false,
    assets: [],
    addAsset(asset) {
      const time = now();
      const item: AssetItem = { ...asset, id: randomId(), createdAt: time, updatedAt: time };
      set((s) => ({ assets: [item, ...s.assets] }));
      return item.id;
    },
    updateAsset(id, patch) {
      if (!get().assets.some((a) => a.id === id)) return;
      set((s) => ({
        assets: s.assets.map((a) => (a.id === id ? { ...a, ...patch, id: a.id, createdAt: a.createdAt, updatedAt: now() } : a)),
      }));
    },
    removeAsset(id) {
      if (!get().assets.some((a) => a.id === id)) return;
      const assets = get().assets.filter((a) => a.id !== id);
      set({ assets });
      get()
        .cleanupImages({ assets })
        .catch((error) => console.error('blob clean-up failed', error));
    },
    replaceAssets(assets) {
      set({ assets: [...assets] });
    },
    async cleanupImages(extra) {
      await new Promise<void>((resolve) => setTimeout(resolve, 0));
      const roots = { assets: get().assets, projects: useCanvasStore.getState().projects, extra };
      await stores.images.cleanupUnusedImages(roots);
      await stores.media.cleanupUnusedMedia(roots);
    },
  }));

  const mediaLinks = createAssetMediaLinks(useStore, (item) => relinkAssetUrls(item, stores));
  storage.linkLater?.(mediaLinks);

  const persistence: PersistHandle = bindPersistence(useStore, {
    key: assetStoreKey,
    storage,
    partialize: (s) => ({ assets: s.assets }),
    keepStoredValueOnFailure: true,
    onLoadEnd: (loaded) => {
      useStore.setState({ hydrated: true, loadFailed: !loaded });
      void mediaLinks.linkAllInBackground().catch((error) => console.error('asset media linking failed', error));
    },
  });

  return Object.assign(useStore, { persistence, mediaLinks });
}

export type AssetStoreHook = ReturnType<typeof createAssetStore>;

/** Makes the store the one whose list the blob clean-up keeps alive and waits for. */
export function useAsCleanupSource(store: AssetStoreHook): void {
  registerCleanupSource('assets', {
    status: () => {
      const { hydrated, loadFailed } = store.getState();
      return !hydrated ? 'loading' : loadFailed ? 'failed' : 'ready';
    },
    roots: () => store.getState().assets,
  });
}

export const useAssetStore = createAssetStore(createAssetStoreStorage());
useAsCleanupSource(useAssetStore);
/** The store of My Assets. */
export const AssetStore = useAssetStore;
