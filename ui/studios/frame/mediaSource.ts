import { getImageBlob } from '../../canvas-model/media/imageStore';

/** What to copy a stored image from: its blob when the key still has one, else the URL. */
export async function imageSourceOf(item: { storageKey?: string; dataUrl?: string }, shownUrl = ''): Promise<Blob | string> {
  const blob = item.storageKey ? await getImageBlob(item.storageKey) : undefined;
  return blob ?? (shownUrl || item.dataUrl || '');
}
