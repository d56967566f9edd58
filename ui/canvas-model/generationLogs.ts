// The records of the studios' generation logs, as built, stored and synchronised. A URL beside a
// storage key is valid only while the page runs; the stored form leaves it empty.
import type { ReferenceImage, VideoTask } from '../ai/requestTypes';
import type { ModelRef } from '../ai/types';

/** A reference image of a run; its id, name, type, URL and storage key as the studio built them. */
export type StudioReference = ReferenceImage;

export interface StudioImageResult {
  /** The generated image's id. */
  id: string;
  /** Object URL of the stored copy, or the remote URL when only that could be kept. */
  dataUrl: string;
  storageKey?: string;
  /** This image's own request, on a monotonic clock. */
  durationMs: number;
  width?: number;
  height?: number;
  bytes: number;
  mimeType: string;
}

/** Strings of the request configuration; count is the number of requests run. */
export interface ImageLogConfig {
  model: string;
  imageModel: string;
  quality: string;
  size: string;
  count: string;
}

/** The fields both studios' logs share, in the order a log is built. */
export interface GenerationLogCommon<Config> {
  id: string;
  /** Milliseconds since the epoch. */
  createdAt: number;
  /** The prompt's first 12 UTF-16 units, else the untitled text. */
  title: string;
  prompt: string;
  /** Creation time as shown, in the interface language. */
  time: string;
  model: ModelRef;
  config: Config;
  references: StudioReference[];
  durationMs: number;
  size: string;
}

export interface ImageGenerationLog extends GenerationLogCommon<ImageLogConfig> {
  successCount: number;
  failCount: number;
  imageCount: number;
  quality: string;
  status: 'success' | 'failed';
  images: StudioImageResult[];
  /** Stored empty; rebuilt from the re-linked images on load. */
  thumbnails: string[];
}

export interface StudioVideoResult {
  id: string;
  /** Object URL of the stored video. */
  url: string;
  /** A media key. */
  storageKey?: string;
  /** Wall clock from the log's createdAt until the video was stored. */
  durationMs: number;
  width: number;
  height: number;
  bytes: number;
  mimeType: string;
}

export interface VideoLogConfig {
  model: string;
  videoModel: string;
  size: string;
  vquality: string;
  videoSeconds: string;
  videoGenerateAudio: string;
  videoWatermark: string;
}

export type VideoLogStatus = 'pending' | 'success' | 'failed';

/** durationMs is 0 while pending. */
export interface VideoGenerationLog extends GenerationLogCommon<VideoLogConfig> {
  resolution: string;
  seconds: string;
  status: VideoLogStatus;
  /** Absent when creating the task failed. Carries no API key. */
  task?: VideoTask;
  video?: StudioVideoResult;
  error?: string;
}
