import { getImageBlob } from '../../canvas-model/media/imageStore';

/**
 * A blob read back from storage, as bytes of its own: the web view may keep a stored blob as a
 * reference to the record's file, which goes when that record is deleted.
 */
export async function detachedBlob(blob: Blob): Promise<Blob> {
  return new Blob([await blob.arrayBuffer()], { type: blob.type });
}

/** What to copy a stored image from: its blob when the key still has one, else the URL. */
export async function imageSourceOf(item: { storageKey?: string; dataUrl?: string }, shownUrl = ''): Promise<Blob | string> {
  const blob = item.storageKey ? await getImageBlob(item.storageKey) : undefined;
  return blob ? detachedBlob(blob) : shownUrl || item.dataUrl || '';
}
