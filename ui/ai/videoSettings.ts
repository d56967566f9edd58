// Settings derived from a run's configuration for a video request: wire model name, seconds,
// resolution, pixel size and aspect ratio.
import { normalizeVideoResolution, normalizeVideoSize } from './generationSettings';
import { isMinimaxH3Model, modelNameOf, parseBoolFlag } from './modelRouting';
import type { AiConfig, ModelRef } from './types';

export const minVideoSeconds = 1;
export const maxVideoSeconds = 30;
export const defaultVideoSeconds = 6;

const compact = (name: string) => name.toLowerCase().replace(/[\s._-]+/g, '');

/** The model name the video endpoints expect. */
export function canonicalVideoModel(ref: ModelRef): string {
  const name = modelNameOf(ref).trim();
  if (isMinimaxH3Model(name)) return 'minimax_h3';
  const lower = name.toLowerCase();
  if (lower === 'grok-imagine-video' || lower === 'grok-video-3') return 'grok-video-3';
  if (['grok-imagine-video-1.5', 'grok-video-3.5', 'grok-video-3.5-1015'].includes(lower)) return 'grok-video-3.5-1015';
  const c = compact(name);
  if (c === 'seedance20') return 'seedance20';
  if (c === 'seedance25') return 'seedance25';
  if (c === 'seedance25vip') return 'seedance25-vip';
  return name;
}

export function isGrokVideoModel(ref: ModelRef): boolean {
  const n = canonicalVideoModel(ref).toLowerCase().replace(/_/g, '-');
  return n.startsWith('grok-video') || n.startsWith('grok-imagine-video');
}

export function isSeedanceVideoModel(ref: ModelRef): boolean {
  return canonicalVideoModel(ref).toLowerCase().startsWith('seedance');
}

export function isSeedance25Model(ref: ModelRef): boolean {
  return isSeedanceVideoModel(ref) && /25|2\.5|2-5|2_5/.test(canonicalVideoModel(ref).toLowerCase());
}

/** 1 … 30, 6 when unset or not a number. */
export function clampVideoSeconds(value: string | number | undefined): number {
  const n = Math.floor(Number(value));
  if (!Number.isFinite(n) || n === 0) return defaultVideoSeconds;
  return Math.min(Math.max(n, minVideoSeconds), maxVideoSeconds);
}

export function videoSecondsFor(config: Pick<AiConfig, 'videoSeconds'>, ref: ModelRef): string {
  const seconds = clampVideoSeconds(config.videoSeconds);
  if (!isSeedanceVideoModel(ref)) return String(seconds);
  const model = canonicalVideoModel(ref);
  if (model === 'seedance25-vip') return '30';
  if (model === 'seedance20' && seconds === 15) return '15';
  return '10';
}

export function videoResolutionFor(config: Pick<AiConfig, 'vquality'>, ref: ModelRef): string {
  if (isSeedanceVideoModel(ref)) return '720p';
  const r = normalizeVideoResolution(config.vquality);
  return /^[24]k$/i.test(r) ? r.toUpperCase() : `${r}p`;
}

/** The pixel size sent for a stored size; none for "auto". */
export function videoPixelSize(size: string | undefined): string | undefined {
  const normalized = normalizeVideoSize(size);
  return normalized === 'auto' ? undefined : normalized;
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

export function videoAspectRatio(size: string | undefined): string {
  const s = (size ?? '').trim();
  if (/^\d+(\.\d+)?:\d+(\.\d+)?$/.test(s)) return s;
  const pixels = videoPixelSize(s);
  const m = pixels ? /^(\d+)x(\d+)$/i.exec(pixels) : null;
  if (!m) return '16:9';
  const [w, h] = [Number(m[1]), Number(m[2])];
  const d = gcd(w, h) || 1;
  return `${w / d}:${h / d}`;
}

/** What a video request script receives as its settings. */
export function videoScriptParams(config: AiConfig, ref: ModelRef): Record<string, unknown> {
  return {
    seconds: String(clampVideoSeconds(config.videoSeconds)),
    size: videoPixelSize(config.size),
    resolution: videoResolutionFor(config, ref),
    ratio: config.size,
    generateAudio: parseBoolFlag(config.videoGenerateAudio, true),
    watermark: parseBoolFlag(config.videoWatermark, false),
  };
}
