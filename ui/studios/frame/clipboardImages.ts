// The one system-clipboard reader of the studios: every item, every image type of each.
export type ClipboardLike = Pick<Clipboard, 'read'>;

/**
 * The images on the clipboard, in order. Fails when the clipboard cannot be read or is refused;
 * an empty list when it holds no image.
 */
export async function readClipboardImages(board: ClipboardLike | undefined = globalThis.navigator?.clipboard): Promise<Blob[]> {
  if (!board || typeof board.read !== 'function') throw new Error('the clipboard cannot be read here');
  const items = await board.read();
  const images: Blob[] = [];
  for (const item of items) {
    for (const type of item.types) {
      if (!type.startsWith('image/')) continue;
      const blob = await item.getType(type);
      // Some platforms hand back the data without its type.
      images.push(blob.type ? blob : new Blob([blob], { type }));
    }
  }
  return images;
}
