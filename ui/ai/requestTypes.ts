import type { ModelRef } from './types';

/** An image handed to a client. Read through the image store: stored blob first, then `dataUrl`, then `url`. */
export interface ReferenceImage {
  id: string;
  /** File name for multipart uploads. */
  name: string;
  /** MIME type. */
  type: string;
  /** A data URL or any displayable URL. */
  dataUrl: string;
  storageKey?: string;
  url?: string;
}

export interface GeneratedImage {
  id: string;
  /** A data URL, or the remote URL the service returned. */
  dataUrl: string;
}

export type ChatContentPart = { type: 'text'; text: string } | { type: 'image_url'; image_url: { url: string } };

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string | ChatContentPart[];
}

/** A reference video or audio. The canvas also fills the optional size fields, which clients ignore. */
export interface ReferenceMedia {
  url: string;
  type: string;
  name?: string;
  storageKey?: string;
  id?: string;
  bytes?: number;
  width?: number;
  height?: number;
  durationMs?: number;
}

export type VideoResult = { blob: Blob } | { url: string; mimeType: 'video/mp4' };

export interface VideoTask {
  id: string;
  provider: 'openai' | 'plugin';
  model: ModelRef;
  apiBaseUrl: string;
  result?: VideoResult;
}

export type VideoPollResult =
  | { status: 'completed'; result: VideoResult }
  | { status: 'failed'; error: string }
  | { status: 'pending' };

export interface VideoRequestOptions {
  signal?: AbortSignal;
  referenceVideos?: ReferenceMedia[];
  referenceAudios?: ReferenceMedia[];
  firstImage?: ReferenceImage;
  lastImage?: ReferenceImage;
}

export interface SignalOption {
  signal?: AbortSignal;
}
