// Image and media probes. Views run the element-based ones; tests in runtimes without media
// elements install their own through setImageProbe / setMediaProbe.
import { abortReason } from './storageKeys';

export interface ImageSize {
  width: number;
  height: number;
}

export interface ImageProbeOptions {
  timeoutMs: number;
  signal?: AbortSignal;
}

/** Resolves the natural size, or null when the URL shows no picture in time; rejects only on abort. */
export type ImageProbe = (url: string, options: ImageProbeOptions) => Promise<ImageSize | null>;

export interface MediaInfo {
  width?: number;
  height?: number;
  durationMs?: number;
}

/** What a video or audio element reports about the URL; never rejects. */
export type MediaProbe = (url: string, kind: 'video' | 'audio', timeoutMs: number) => Promise<MediaInfo>;

export const elementImageProbe: ImageProbe = (url, { timeoutMs, signal }) =>
  new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const image = new Image();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const settle = (finish: () => void) => {
      clearTimeout(timer);
      image.onload = null;
      image.onerror = null;
      signal?.removeEventListener('abort', onAbort);
      finish();
    };
    const onAbort = () => settle(() => reject(abortReason(signal!)));
    image.onload = () =>
      settle(() => resolve(image.naturalWidth > 0 && image.naturalHeight > 0 ? { width: image.naturalWidth, height: image.naturalHeight } : null));
    image.onerror = () => settle(() => resolve(null));
    timer = setTimeout(() => settle(() => resolve(null)), timeoutMs);
    signal?.addEventListener('abort', onAbort, { once: true });
    image.src = url;
  });

export const elementMediaProbe: MediaProbe = (url, kind, timeoutMs) =>
  new Promise((resolve) => {
    const element = document.createElement(kind);
    element.preload = 'metadata';
    element.muted = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const settle = (info: MediaInfo) => {
      clearTimeout(timer);
      element.onloadedmetadata = null;
      element.onerror = null;
      element.removeAttribute('src');
      resolve(info);
    };
    element.onloadedmetadata = () => {
      const duration = element.duration;
      const info: MediaInfo = Number.isFinite(duration) ? { durationMs: Math.round(duration * 1000) } : {};
      if (element instanceof HTMLVideoElement) {
        info.width = element.videoWidth;
        info.height = element.videoHeight;
      }
      settle(info);
    };
    element.onerror = () => settle({});
    timer = setTimeout(() => settle({}), timeoutMs);
    element.src = url;
  });

let imageProbe: ImageProbe = elementImageProbe;
let mediaProbe: MediaProbe = elementMediaProbe;

export function probeImage(url: string, options: ImageProbeOptions): Promise<ImageSize | null> {
  return imageProbe(url, options);
}

export function probeMedia(url: string, kind: 'video' | 'audio', timeoutMs: number): Promise<MediaInfo> {
  return mediaProbe(url, kind, timeoutMs);
}

/** Replaces the image probe; null restores the element probe. */
export function setImageProbe(probe: ImageProbe | null): void {
  imageProbe = probe ?? elementImageProbe;
}

export function setMediaProbe(probe: MediaProbe | null): void {
  mediaProbe = probe ?? elementMediaProbe;
}
