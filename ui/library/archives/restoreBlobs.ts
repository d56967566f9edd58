// Puts an archive's media back under the storage keys they had, without touching what is stored.
import { deleteStoredImages, getImageBlob, setImageBlob } from '../../canvas-model/media/imageStore';
import { deleteStoredMedia, getMediaBlob, setMediaBlob } from '../../canvas-model/media/mediaStore';
import { isImageStorageKey } from '../../canvas-model/media/storageKeys';
import type { ImportFile } from './records';
import type { OpenedZip } from './zipContainer';

export interface RestoreStores {
  getImageBlob(key: string): Promise<Blob | undefined>;
  setImageBlob(key: string, blob: Blob): Promise<string>;
  deleteStoredImages(keys: Iterable<string>): Promise<void>;
  getMediaBlob(key: string): Promise<Blob | undefined>;
  setMediaBlob(key: string, blob: Blob): Promise<string>;
  deleteStoredMedia(keys: Iterable<string>): Promise<void>;
}

export const pageRestoreStores: RestoreStores = { getImageBlob, setImageBlob, deleteStoredImages, getMediaBlob, setMediaBlob, deleteStoredMedia };

export interface RestoredFile {
  storageKey: string;
  blob: Blob;
}

/**
 * Inflates the listed files that the archive holds (a missing one is skipped), after checking
 * their declared sizes together. A key listed twice takes its first file.
 */
export function readListedFiles(zip: OpenedZip, files: readonly ImportFile[]): RestoredFile[] {
  const byKey = new Map<string, ImportFile>();
  for (const file of files) if (zip.has(file.path) && !byKey.has(file.storageKey)) byKey.set(file.storageKey, file);
  zip.checkSizes([...byKey.values()].map((f) => f.path));
  return [...byKey.values()].map((f) => ({
    storageKey: f.storageKey,
    blob: new Blob([zip.read(f.path) as Uint8Array<ArrayBuffer>], { type: f.mimeType }),
  }));
}

/**
 * Stores each blob under its key unless a blob is already stored there (another project's
 * image is never replaced). Returns an undo that removes exactly what this call wrote; on a
 * failure that undo has already run.
 */
export async function restoreBlobs(files: readonly RestoredFile[], stores: RestoreStores = pageRestoreStores): Promise<() => Promise<void>> {
  const written: string[] = [];
  const undo = async () => {
    const images = written.filter(isImageStorageKey);
    const media = written.filter((k) => !isImageStorageKey(k));
    await Promise.all([stores.deleteStoredImages(images), stores.deleteStoredMedia(media)]);
  };
  const results = await Promise.allSettled(
    files.map(async ({ storageKey, blob }) => {
      const image = isImageStorageKey(storageKey);
      const existing = await (image ? stores.getImageBlob(storageKey) : stores.getMediaBlob(storageKey));
      if (existing) return;
      written.push(storageKey);
      await (image ? stores.setImageBlob(storageKey, blob) : stores.setMediaBlob(storageKey, blob));
    }),
  );
  const failure = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failure) {
    await undo().catch(() => undefined);
    throw failure.reason;
  }
  return undo;
}
