import { randomId } from '../../canvas-model/ids';
import { uploadImage } from '../../canvas-model/media/imageStore';

/** A reference entry of a chosen picture, or null for a file that is not an image. */
export async function storePickedImage(file: File | undefined) {
  if (!file || !file.type.startsWith('image/')) return null;
  const stored = await uploadImage(file);
  return { id: randomId(), name: file.name, type: file.type, dataUrl: stored.url, storageKey: stored.storageKey };
}
