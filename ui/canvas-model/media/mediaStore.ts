// The only way video, audio and other blobs are written or read ("media_files").
import type { IDBPDatabase } from 'idb';

import { shellFetch } from '../../shell/shellFetch';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import type { StoredMedia } from '../types';
import { sweepUnreferenced } from './blobCleanup';
import { createBlobTable, freshUploadGraceMs, ObjectUrlCache, ProtectedKeys, putProtected } from './blobTable';
import { probeMedia } from './probes';
import { collectStorageKeys, isBlobUrl, isDataUrl, isMediaStorageKey, makeStorageKey, mediaDataUrlToBlob, type MediaKind } from './storageKeys';

/** A media element that never reports its metadata gives up after this long. */
export const mediaProbeTimeoutMs = 10_000;
const fallbackVideoSize = { width: 1280, height: 720 };

type Fetcher = (input: string, init?: RequestInit) => Promise<Response>;

export interface MediaStoreOptions {
  open?: () => Promise<IDBPDatabase>;
  fetchRemote?: Fetcher;
  fetchLocal?: Fetcher;
}

export function createMediaStore({
  open = openEndlessBoardDb,
  fetchRemote = (input, init) => shellFetch(input, init),
  fetchLocal = (input, init) => fetch(input, init),
}: MediaStoreOptions = {}) {
  const table = createBlobTable(open, endlessBoardStores.mediaFiles);
  const cache = new ObjectUrlCache();
  const protectedKeys = new ProtectedKeys(freshUploadGraceMs);

  async function readSource(source: Blob | string): Promise<Blob> {
    if (typeof source !== 'string') return source;
    if (isDataUrl(source)) return mediaDataUrlToBlob(source.trim());
    const response = await (isBlobUrl(source) ? fetchLocal : fetchRemote)(source);
    // A failed download must not be stored as if it were the medium.
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.blob();
  }

  async function uploadMedia(source: Blob | string, kind: MediaKind = 'file'): Promise<StoredMedia> {
    const blob = await readSource(source);
    const storageKey = makeStorageKey(kind);
    await putProtected(table, protectedKeys, storageKey, blob);
    const url = URL.createObjectURL(blob);
    cache.set(storageKey, url);
    const result: StoredMedia = { url, storageKey, bytes: blob.size, mimeType: blob.type || 'application/octet-stream' };
    if (kind === 'video' || kind === 'audio') {
      const info = await probeMedia(url, kind, mediaProbeTimeoutMs).catch(() => ({}) as Awaited<ReturnType<typeof probeMedia>>);
      if (kind === 'video') {
        result.width = info.width || fallbackVideoSize.width;
        result.height = info.height || fallbackVideoSize.height;
      }
      if (info.durationMs !== undefined && Number.isFinite(info.durationMs)) result.durationMs = Math.round(info.durationMs);
    }
    return result;
  }

  async function getMediaBlob(storageKey: string): Promise<Blob | undefined> {
    return table.get(storageKey);
  }

  async function resolveMediaUrl(storageKey: string | undefined, fallback = ''): Promise<string> {
    if (!storageKey) return fallback;
    const cached = cache.get(storageKey);
    if (cached) return cached;
    const blob = await table.get(storageKey);
    if (!blob) return fallback;
    const url = URL.createObjectURL(blob);
    cache.set(storageKey, url);
    return url;
  }

  async function setMediaBlob(storageKey: string, blob: Blob): Promise<string> {
    // The caller records the key in a document a moment later: keep the clean-up off it meanwhile.
    await putProtected(table, protectedKeys, storageKey, blob);
    const url = URL.createObjectURL(blob);
    cache.set(storageKey, url);
    return url;
  }

  async function deleteStoredMedia(keys: Iterable<string>): Promise<void> {
    await Promise.all(
      [...new Set(keys)].map(async (key) => {
        cache.drop(key);
        await table.delete(key);
      }),
    );
  }

  function collectMediaStorageKeys(root: unknown, found?: Set<string>): Set<string> {
    return collectStorageKeys(root, isMediaStorageKey, found);
  }

  async function cleanupUnusedMedia(roots: unknown): Promise<void> {
    await sweepUnreferenced({ table, accept: isMediaStorageKey, roots, protectedKeys, remove: deleteStoredMedia });
  }

  return { uploadMedia, resolveMediaUrl, getMediaBlob, setMediaBlob, deleteStoredMedia, collectMediaStorageKeys, cleanupUnusedMedia };
}

export type MediaStore = ReturnType<typeof createMediaStore>;

/** The page's media store. */
export const MediaStore: MediaStore = createMediaStore();
export const { uploadMedia, resolveMediaUrl, getMediaBlob, setMediaBlob, deleteStoredMedia, collectMediaStorageKeys, cleanupUnusedMedia } =
  MediaStore;
