// The effective configuration of a run, and the checks and texts the runs share.
import { t } from '../../app/i18n';
import { defaultAiConfig } from '../../ai/defaults';
import { pickModelForCapability, videoProfileOf } from '../../ai/modelRouting';
import { modelKeyOf, seedanceFixedSeconds } from '../../ai/videoFamilies';
import type { AiConfig, ModelCapability, VideoProfile } from '../../ai/types';
import type { CanvasNode } from '../../canvas-model/types';

export type GenerationMode = 'image' | 'video' | 'text' | 'audio';

const given = (v: unknown): string | undefined => {
  if (v === undefined || v === null) return undefined;
  const text = typeof v === 'string' ? v : typeof v === 'number' || typeof v === 'boolean' ? String(v) : undefined;
  return text === '' ? undefined : text;
};
const firstGiven = (...values: unknown[]): string => {
  for (const v of values) {
    const text = given(v);
    if (text !== undefined) return text;
  }
  return '';
};

export { modelKeyOf };

export function resolveNodeConfig(config: AiConfig, node: CanvasNode | undefined, mode: GenerationMode): AiConfig {
  const defaults = defaultAiConfig();
  const m = node?.metadata ?? {};
  const model = pickModelForCapability(config, typeof m.model === 'string' ? m.model : '', mode as ModelCapability);
  const key = modelKeyOf(model);
  const secondsBase = firstGiven(m.seconds, config.videoSeconds, defaults.videoSeconds);
  const seedance = mode === 'video' && key.startsWith('seedance');
  let videoSeconds = secondsBase;
  if (mode === 'video' && videoProfileOf(config, model) === 'quantized') videoSeconds = '10';
  else if (seedance) {
    const fixed = seedanceFixedSeconds(key);
    videoSeconds = fixed.map(String).includes(secondsBase) ? secondsBase : String(fixed[0]);
  }
  const chain = (field: keyof AiConfig) => firstGiven(m[field], config[field], defaults[field]);
  const present = (v: unknown) => v !== undefined && v !== null;
  return {
    ...config,
    model,
    videoSeconds,
    vquality: seedance ? '720' : chain('vquality'),
    reasoningEffort: chain('reasoningEffort'),
    quality: chain('quality'),
    size: chain('size'),
    h3Variant: chain('h3Variant'),
    audioVoice: chain('audioVoice'),
    audioFormat: chain('audioFormat'),
    audioSpeed: chain('audioSpeed'),
    audioInstructions: chain('audioInstructions'),
    background: present(m.background) ? String(m.background) : present(config.background) ? config.background : defaults.background,
    videoGenerateAudio: firstGiven(m.generateAudio, config.videoGenerateAudio, defaults.videoGenerateAudio),
    videoWatermark: firstGiven(m.watermark, config.videoWatermark, defaults.videoWatermark),
    count: firstGiven(m.count, mode === 'image' ? config.canvasImageCount : undefined, config.count, defaults.count),
  };
}

/** A whole number 1 … 15; anything that is not a number, or 0, counts as 1. */
export function clampImageCount(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n) || n === 0) return 1;
  return Math.max(1, Math.min(15, Math.floor(Math.abs(n))));
}

export interface H3Check {
  isH3Video: boolean;
  isFirstLast: boolean;
  variant: string;
  profile: VideoProfile | string;
  resolution: string;
  seconds: string | number;
  imageCount: number;
  videoCount: number;
  audioCount: number;
}

/** The first MiniMax H3 rule the inputs break, as the channel states it; empty when allowed. */
export function checkH3VideoConstraints(c: H3Check): string {
  if (!c.isH3Video) return '';
  const quantized = c.variant === 'quantized';
  const limit = quantized ? 4 : 9;
  const resolution = String(c.resolution ?? '').toUpperCase();
  const large = resolution === '2K' || resolution === '4K';
  if (c.imageCount > limit) return `当前 MiniMax H3 渠道最多支持 ${limit} 张图片参考。`;
  if (c.videoCount > 3) return 'MiniMax H3 最多支持 3 个参考视频。';
  if (c.audioCount > 3) return 'MiniMax H3 最多支持 3 个参考音频。';
  if (c.variant === 'manga' && c.isFirstLast) return 'MiniMax H3 漫剧特供使用多参考图，请切换为“参考图”模式。';
  if (c.profile === 'four-step' && c.isFirstLast) return 'MiniMax H3 四步采样渠道使用多参考图，请切换为“参考图”模式。';
  if (quantized && c.isFirstLast) return 'MiniMax H3 量化渠道使用多参考图，请切换为“参考图”模式。';
  if (c.isFirstLast && c.imageCount !== 1 && c.imageCount !== 2) return 'MiniMax H3 首帧/首尾帧模式需要 1 张或 2 张图片。';
  if (c.profile === 'four-step' && large) return 'MiniMax H3 四步采样渠道最高支持 1080P。';
  if (quantized && large) return 'MiniMax H3 量化渠道最高支持 768P。';
  if (quantized && Number(c.seconds) > 10) return 'MiniMax H3 量化版最长支持 10 秒。';
  if (quantized && (c.videoCount > 0 || c.audioCount > 0)) return 'MiniMax H3 量化版不支持视频或音频参考。';
  return '';
}

/**
 * A cancelled run is known by its own signal first: a client may word the abort in the
 * language that was current when it started, so the text alone is not trusted.
 */
export function isCancellation(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted) return true;
  const e = error as { name?: unknown; message?: unknown } | null;
  if (e?.name === 'AbortError') return true;
  return typeof e?.message === 'string' && e.message === t('common.requestCanceled');
}

export const errorMessageOf = (error: unknown): string => {
  const message = (error as { message?: unknown } | null)?.message;
  if (typeof message === 'string' && message) return message;
  return typeof error === 'string' ? error : '';
};

export interface CameraAngleSettings {
  horizontalAngle: number;
  pitchAngle: number;
  cameraDistance: number;
  wideAngle: boolean;
}

export function describeCameraAngle(s: CameraAngleSettings): string {
  const h = s.horizontalAngle;
  const p = s.pitchAngle;
  const horizontal = h === 0 ? t('canvas.generation.front') : h > 0 ? t('canvas.generation.rotateRight', { angle: h }) : t('canvas.generation.rotateLeft', { angle: Math.abs(h) });
  const pitch = p === 0 ? t('canvas.generation.level') : p > 0 ? t('canvas.generation.topDown', { angle: p }) : t('canvas.generation.lowAngle', { angle: Math.abs(p) });
  return t('canvas.generation.angleLabel', {
    horizontal,
    pitch,
    distance: Number(s.cameraDistance).toFixed(1),
    lens: t(s.wideAngle ? 'canvas.editors.wide' : 'canvas.editors.standard'),
  });
}

export function cameraAnglePrompt(s: CameraAngleSettings): string {
  return t('canvas.generation.anglePrompt', { angle: describeCameraAngle(s) });
}
