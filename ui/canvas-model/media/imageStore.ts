// The only way image blobs are written or read ("image_files").
import type { IDBPDatabase } from 'idb';

import { t } from '../../app/i18n';
import { shellFetch } from '../../shell/shellFetch';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import type { StoredMedia } from '../types';
import { sweepUnreferenced } from './blobCleanup';
import { createBlobTable, freshUploadGraceMs, ObjectUrlCache, ProtectedKeys, putProtected, type BlobTable } from './blobTable';
import { probeImage } from './probes';
import {
  abortReason,
  blobToDataUrl,
  collectStorageKeys,
  decodeDataUrl,
  isBlobUrl,
  isDataUrl,
  hasHttpScheme,
  isImageStorageKey,
  makeStorageKey,
  throwIfAborted,
} from './storageKeys';

export const imageDownloadTimeoutMs = 600_000;
export const imageProbeTimeoutMs = 10_000;

/** The server answered with a status that is not OK. */
export class ImageResponseError extends Error {
  constructor(readonly status: number) {
    super(t('common.imageReadFailed'));
    this.name = 'ImageResponseError';
  }
}

/** The download took longer than its time limit. */
export class ImageTimeoutError extends Error {
  constructor() {
    super(t('common.imageReadFailed'));
    this.name = 'ImageTimeoutError';
  }
}

const readFailed = () => new Error(t('common.imageReadFailed'));

export function imageDataUrlToBlob(dataUrl: string): Blob {
  return decodeDataUrl(dataUrl, readFailed);
}

export interface SignalOptions {
  signal?: AbortSignal;
}

type Fetcher = (input: string, init?: RequestInit) => Promise<Response>;

export interface ImageStoreOptions {
  open?: () => Promise<IDBPDatabase>;
  /** http(s) and other remote addresses; the host's fetch by default. */
  fetchRemote?: Fetcher;
  /** blob: URLs; the page's own fetch by default. */
  fetchLocal?: Fetcher;
}

export function createImageStore({
  open = openEndlessBoardDb,
  fetchRemote = (input, init) => shellFetch(input, init),
  fetchLocal = (input, init) => fetch(input, init),
}: ImageStoreOptions = {}) {
  const table: BlobTable = createBlobTable(open, endlessBoardStores.imageFiles);
  const cache = new ObjectUrlCache();
  const protectedKeys = new ProtectedKeys(freshUploadGraceMs);

  /** Fetches an image address as a blob: data URLs locally, blob: URLs with the page's fetch, the rest through the host. */
  async function download(source: string, signal?: AbortSignal): Promise<Blob> {
    if (isDataUrl(source)) return imageDataUrlToBlob(source.trim());
    throwIfAborted(signal);
    const controller = new AbortController();
    let timedOut = false;
    const follow = () => controller.abort(signal?.reason);
    signal?.addEventListener('abort', follow, { once: true });
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, imageDownloadTimeoutMs);
    try {
      const fetcher = isBlobUrl(source) ? fetchLocal : fetchRemote;
      const response = await fetcher(source, { signal: controller.signal });
      if (!response.ok) throw new ImageResponseError(response.status);
      return await response.blob();
    } catch (error) {
      if (timedOut) throw new ImageTimeoutError();
      if (signal?.aborted) throw abortReason(signal);
      throw error;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', follow);
    }
  }

  async function storeBlob(blob: Blob, signal?: AbortSignal): Promise<StoredMedia> {
    const storageKey = makeStorageKey('image');
    const url = URL.createObjectURL(blob);
    protectedKeys.begin(storageKey);
    let stored = false;
    try {
      const size = await probeImage(url, { timeoutMs: imageProbeTimeoutMs, signal });
      if (!size) throw readFailed();
      throwIfAborted(signal);
      await table.put(storageKey, blob);
      throwIfAborted(signal);
      cache.set(storageKey, url);
      stored = true;
      return {
        url,
        storageKey,
        width: size.width,
        height: size.height,
        bytes: blob.size,
        mimeType: blob.type.startsWith('image/') ? blob.type : '',
      };
    } catch (error) {
      URL.revokeObjectURL(url);
      await table.delete(storageKey).catch(() => undefined);
      throw error;
    } finally {
      protectedKeys.end(storageKey, stored);
    }
  }

  async function uploadImage(source: Blob | string, { signal }: SignalOptions = {}): Promise<StoredMedia> {
    if (typeof source !== 'string') return storeBlob(source, signal);
    let blob: Blob;
    try {
      blob = await download(source, signal);
    } catch (error) {
      const passOn =
        signal?.aborted || error instanceof ImageResponseError || error instanceof ImageTimeoutError || !hasHttpScheme(source);
      if (passOn) throw error;
      // The host could not reach it, but the web view may still show it: keep it remote.
      const size = await probeImage(source, { timeoutMs: imageDownloadTimeoutMs, signal });
      if (!size) throw error;
      return { url: source, width: size.width, height: size.height, bytes: 0, mimeType: '' };
    }
    return storeBlob(blob, signal);
  }

  async function getImageBlob(storageKey: string): Promise<Blob | undefined> {
    return table.get(storageKey);
  }

  async function resolveImageUrl(storageKey: string | undefined, fallback = ''): Promise<string> {
    if (!storageKey) return fallback;
    const cached = cache.get(storageKey);
    if (cached) return cached;
    const blob = await table.get(storageKey);
    if (!blob) return isBlobUrl(fallback) ? '' : fallback;
    const url = URL.createObjectURL(blob);
    cache.set(storageKey, url);
    return url;
  }

  /**
   * The key's URL for as long as the caller holds it: the URL is revoked when the last hold ends,
   * unless `resolveImageUrl` handed it out meanwhile. An empty URL when the blob is gone.
   */
  async function holdImageUrl(storageKey: string): Promise<ImageUrlHold> {
    if (!cache.has(storageKey)) {
      const blob = await table.get(storageKey);
      if (!blob) return { url: '', release: () => {} };
      if (!cache.has(storageKey)) {
        const url = cache.hold(storageKey, () => URL.createObjectURL(blob));
        return onceReleased(storageKey, url);
      }
    }
    return onceReleased(storageKey, cache.hold(storageKey, () => ''));
  }

  function onceReleased(storageKey: string, url: string): ImageUrlHold {
    let released = false;
    return {
      url,
      release() {
        if (released) return;
        released = true;
        cache.release(storageKey, url);
      },
    };
  }

  async function setImageBlob(storageKey: string, blob: Blob): Promise<string> {
    // The caller records the key in a document a moment later: keep the clean-up off it meanwhile.
    await putProtected(table, protectedKeys, storageKey, blob);
    const url = URL.createObjectURL(blob);
    cache.set(storageKey, url);
    return url;
  }

  async function imageToDataUrl(
    { storageKey, dataUrl, url }: { storageKey?: string; dataUrl?: string; url?: string },
    { signal }: SignalOptions = {},
  ): Promise<string> {
    const resolved = storageKey ? await resolveImageUrl(storageKey, '') : '';
    const source = resolved || dataUrl || url || '';
    if (!source || isDataUrl(source)) return source;
    return blobToDataUrl(await download(source, signal));
  }

  async function deleteStoredImages(keys: Iterable<string>): Promise<void> {
    await Promise.all(
      [...new Set(keys)].map(async (key) => {
        cache.drop(key);
        await table.delete(key);
      }),
    );
  }

  function collectImageStorageKeys(root: unknown, found?: Set<string>): Set<string> {
    return collectStorageKeys(root, isImageStorageKey, found);
  }

  async function cleanupUnusedImages(roots: unknown): Promise<void> {
    await sweepUnreferenced({ table, accept: isImageStorageKey, roots, protectedKeys, remove: deleteStoredImages });
  }

  return {
    uploadImage,
    resolveImageUrl,
    holdImageUrl,
    liveObjectUrls: () => cache.size,
    getImageBlob,
    setImageBlob,
    imageToDataUrl,
    deleteStoredImages,
    collectImageStorageKeys,
    cleanupUnusedImages,
  };
}

export interface ImageUrlHold {
  url: string;
  release(): void;
}

export type ImageStore = ReturnType<typeof createImageStore>;

/** The page's image store. */
export const ImageStore: ImageStore = createImageStore();
export const {
  uploadImage,
  resolveImageUrl,
  holdImageUrl,
  getImageBlob,
  setImageBlob,
  imageToDataUrl,
  deleteStoredImages,
  collectImageStorageKeys,
  cleanupUnusedImages,
} = ImageStore;
