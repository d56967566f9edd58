// The canvas page's seam to the blob stores. Until the stores are plugged in the defaults keep
// every URL as it is and store nothing; `setCanvasMediaHooks` replaces them.
import type { StoredMedia } from '../canvas-model/types';
import type { CanvasSnapshot, EditHistory } from './editHistory';

export interface MediaCleanupRequest {
  projectId: string;
  nodes: CanvasSnapshot['nodes'];
  chatSessions: CanvasSnapshot['chatSessions'];
}

export interface CanvasMediaHooks {
  /** Stores an image (a file, data or http URL); resolves with what was stored. */
  uploadImage(source: Blob | string, options: { signal: AbortSignal }): Promise<StoredMedia>;
  /** Stores a video or audio file; resolves with what was stored, with its size or duration. */
  uploadMedia(source: Blob | string, kind: 'video' | 'audio'): Promise<StoredMedia>;
  /** A displayable URL for a stored image; the fallback when no blob exists. May throw. */
  resolveImageUrl(storageKey: string, fallback: string): Promise<string>;
  /** The same for video, audio and other media. May throw. */
  resolveMediaUrl(storageKey: string, fallback: string): Promise<string>;
  /**
   * Deletes blobs nothing refers to any more. Gets the undo history so that media an undo
   * could bring back survives; without arguments it only considers stored records.
   */
  cleanupUnusedMedia(request?: { extra: MediaCleanupRequest; history: EditHistory; lastHistory?: CanvasSnapshot }): Promise<void>;
}

const defaults: CanvasMediaHooks = {
  uploadImage: () => Promise.reject(new Error('no image store')),
  uploadMedia: () => Promise.reject(new Error('no media store')),
  resolveImageUrl: (_key, fallback) => Promise.resolve(fallback),
  resolveMediaUrl: (_key, fallback) => Promise.resolve(fallback),
  cleanupUnusedMedia: () => Promise.resolve(),
};

let hooks: CanvasMediaHooks = defaults;

export function setCanvasMediaHooks(next: Partial<CanvasMediaHooks>): void {
  hooks = { ...defaults, ...next };
}

export function canvasMediaHooks(): CanvasMediaHooks {
  return hooks;
}

/** Stores an image for a canvas node: an upload nobody cancels. */
export function uploadCanvasImage(source: Blob | string): Promise<StoredMedia> {
  return hooks.uploadImage(source, { signal: new AbortController().signal });
}
