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

/**
 * The listed files that the archive holds (a missing one is skipped), one per key: a key
 * listed twice takes its first file. Their declared sizes are checked together, each counted
 * once for every key that names it, since each key stores its own copy.
 */
function listedFiles(zip: OpenedZip, files: readonly ImportFile[]): ImportFile[] {
  const byKey = new Map<string, ImportFile>();
  for (const file of files) if (zip.has(file.path) && !byKey.has(file.storageKey)) byKey.set(file.storageKey, file);
  const listed = [...byKey.values()];
  zip.checkSizes(listed.map((f) => f.path));
  return listed;
}

/**
 * Stores each listed file under its key unless a blob is already stored there (another
 * project's image is never replaced), one after another: an entry is inflated only when the
 * previous one has been written, so no more than one entry's blob is held at a time. Returns
 * an undo that removes exactly what this call wrote; on a failure that undo has already run.
 */
export async function restoreListedFiles(zip: OpenedZip, files: readonly ImportFile[], stores: RestoreStores = pageRestoreStores): Promise<() => Promise<void>> {
  const listed = listedFiles(zip, files);
  const written: string[] = [];
  const undo = async () => {
    const images = written.filter(isImageStorageKey);
    const media = written.filter((k) => !isImageStorageKey(k));
    await Promise.all([stores.deleteStoredImages(images), stores.deleteStoredMedia(media)]);
  };
  try {
    for (const file of listed) {
      const image = isImageStorageKey(file.storageKey);
      const existing = await (image ? stores.getImageBlob(file.storageKey) : stores.getMediaBlob(file.storageKey));
      if (existing) continue;
      const blob = new Blob([zip.read(file.path) as Uint8Array<ArrayBuffer>], { type: file.mimeType });
      written.push(file.storageKey);
      await (image ? stores.setImageBlob(file.storageKey, blob) : stores.setMediaBlob(file.storageKey, blob));
    }
  } catch (error) {
    await undo().catch(() => undefined);
    throw error;
  }
  return undo;
}
