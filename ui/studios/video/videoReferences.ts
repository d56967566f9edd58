// Adding reference images to Video Studio's strip, at most seven in all.
import type { StudioReference } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import type { StoredMedia } from '../../canvas-model/types';
import { maxVideoReferences, referenceRoom } from './videoRules';

export type StoreImage = (source: Blob | string) => Promise<StoredMedia>;

export function referenceFrom(stored: StoredMedia, name: string): StudioReference {
  const ref: StudioReference = { id: randomId(), name, type: stored.mimeType, dataUrl: stored.url };
  if (stored.storageKey) ref.storageKey = stored.storageKey;
  return ref;
}

/** Stores every image before adding any: one that fails adds none of them. */
async function storeAll(items: ReadonlyArray<{ source: Blob | string; name: string }>, store: StoreImage): Promise<StudioReference[]> {
  const stored = await Promise.all(items.map(({ source }) => store(source)));
  return stored.map((s, i) => referenceFrom(s, items[i]!.name));
}

export interface FilesAdded {
  references: StudioReference[];
  /** Some of the files were not images. */
  skippedOthers: boolean;
}

/** Chosen or dropped files: images only, as many as there are free places. */
export async function addReferenceFiles(current: readonly StudioReference[], files: readonly File[], store: StoreImage): Promise<FilesAdded> {
  const images = files.filter((f) => f.type.startsWith('image/'));
  const skippedOthers = images.length < files.length;
  const taken = images.slice(0, referenceRoom(current.length, images.length));
  const added = await storeAll(taken.map((f) => ({ source: f, name: f.name })), store);
  return { references: [...current, ...added].slice(0, maxVideoReferences), skippedOthers };
}

/** Clipboard images, named "clipboard-<n>.png" from 1 within one paste; the count is of those taken. */
export async function addClipboardImages(current: readonly StudioReference[], blobs: readonly Blob[], store: StoreImage): Promise<{ references: StudioReference[]; taken: number }> {
  const taken = blobs.slice(0, referenceRoom(current.length, blobs.length));
  const added = await storeAll(taken.map((b, i) => ({ source: b, name: `clipboard-${i + 1}.png` })), store);
  return { references: [...current, ...added].slice(0, maxVideoReferences), taken: added.length };
}

/** An image asset, copied so the strip owns a key of its own. */
export async function addAssetImage(current: readonly StudioReference[], dataUrl: string, title: string, store: StoreImage): Promise<StudioReference[]> {
  const [added] = await storeAll([{ source: dataUrl, name: title }], store);
  return [...current, added!].slice(0, maxVideoReferences);
}
