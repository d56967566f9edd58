// Plugs the page's blob stores into the canvas page's media seam.
import { ImageStore } from '../canvas-model/media/imageStore';
import { MediaStore } from '../canvas-model/media/mediaStore';
import { setCanvasMediaHooks } from './mediaHooks';

setCanvasMediaHooks({
  uploadImage: (source, { signal }) => ImageStore.uploadImage(source, { signal }),
  uploadMedia: (source, kind) => MediaStore.uploadMedia(source, kind),
  resolveImageUrl: (key, fallback) => ImageStore.resolveImageUrl(key, fallback),
  resolveMediaUrl: (key, fallback) => MediaStore.resolveMediaUrl(key, fallback),
  async cleanupUnusedMedia(request) {
    // The stores add every project, asset, log and studio record themselves; what only the open
    // page knows is what it is about to write and what undo or redo could bring back.
    const roots = request
      ? { extra: request.extra, past: request.history.past, future: request.history.future, last: request.lastHistory }
      : {};
    await ImageStore.cleanupUnusedImages(roots);
    await MediaStore.cleanupUnusedMedia(roots);
  },
});
