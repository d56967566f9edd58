// Probes for runtimes without media elements: an image is anything whose bytes start with the
// PNG signature; remote addresses show a picture only when listed.
import type { ImageProbe } from './probes';
import { throwIfAborted } from './storageKeys';

const pngSignature = [0x89, 0x50, 0x4e, 0x47];

/** A tiny valid PNG (1 x 1). */
export const pngBytes = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);
export const pngDataUrl = `data:image/png;base64,${btoa(String.fromCharCode(...pngBytes))}`;
export const pngBlob = () => new Blob([pngBytes], { type: 'image/png' });

export function signatureProbe(remoteImages: ReadonlySet<string> = new Set(), onProbe?: (url: string) => void): ImageProbe {
  return async (url, { signal }) => {
    onProbe?.(url);
    throwIfAborted(signal);
    if (!url.startsWith('blob:')) return remoteImages.has(url) ? { width: 640, height: 480 } : null;
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    throwIfAborted(signal);
    return pngSignature.every((b, i) => bytes[i] === b) ? { width: 1, height: 1 } : null;
  };
}
