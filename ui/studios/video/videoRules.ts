// Video Studio's request rules: the run model, the request configuration and the reference cap.
import { isAiConfigReady, parseBoolFlag, pickModelForCapability, videoProfileOf } from '../../ai/modelRouting';
import { normalizeVideoResolution, normalizeVideoSize, videoSizeLabel } from '../../ai/generationSettings';
import type { AiConfig, ModelRef } from '../../ai/types';

/** The most reference images one video run takes. */
export const maxVideoReferences = 7;

/** "-1" (the automatic duration) stays; otherwise whole seconds 1..20, 6 for 0 or not a number. */
export function clampStudioVideoSeconds(value: string | undefined): string {
  const text = (value ?? '').trim();
  if (text === '-1') return '-1';
  const n = Number(text);
  const seconds = text === '' || !Number.isFinite(n) || n === 0 ? 6 : Math.floor(n);
  return String(Math.min(20, Math.max(1, seconds)));
}

export function videoRunModel(config: AiConfig): ModelRef {
  return pickModelForCapability(config, config.videoModel || config.model, 'video');
}

/** The configuration a video request is sent with. */
export function studioVideoConfig(config: AiConfig, ref: ModelRef): AiConfig {
  return {
    ...config,
    model: ref,
    videoModel: ref,
    size: normalizeVideoSize(config.size),
    // Quantized channels take only ten-second clips.
    videoSeconds: videoProfileOf(config, ref) === 'quantized' ? '10' : clampStudioVideoSeconds(config.videoSeconds),
    vquality: normalizeVideoResolution(config.vquality),
    videoGenerateAudio: String(parseBoolFlag(config.videoGenerateAudio, true)),
    videoWatermark: String(parseBoolFlag(config.videoWatermark, false)),
  };
}

export type VideoRequestCheck = { ok: true; prompt: string; config: AiConfig; model: ModelRef } | { ok: false; reason: 'prompt' | 'config' };

/** What Generate sends, or why it cannot. */
export function prepareVideoRequest(prompt: string, config: AiConfig): VideoRequestCheck {
  const text = prompt.trim();
  if (!text) return { ok: false, reason: 'prompt' };
  const model = videoRunModel(config);
  if (!isAiConfigReady(config, model)) return { ok: false, reason: 'config' };
  return { ok: true, prompt: text, config: studioVideoConfig(config, model), model };
}

/** The narrow screen's one-line summary: model, resolution, size and seconds. */
export function videoSettingsSummary(config: AiConfig, modelLabel: string): string {
  return [modelLabel, `${normalizeVideoResolution(config.vquality)}p`, videoSizeLabel(config.size), `${clampStudioVideoSeconds(config.videoSeconds)}s`].join(' · ');
}
