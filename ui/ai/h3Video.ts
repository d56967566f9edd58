// MiniMax H3 video requests: limits by channel profile, workflow choice, frame size, the
// structured prompt and the multipart form with the reference files themselves.
import { shellFetch } from '../shell/shellFetch';
import { getImageBlob } from '../canvas-model/media/imageStore';
import { getMediaBlob } from '../canvas-model/media/mediaStore';
import { apiErrorText } from './apiErrors';
import { videoProfileOf } from './modelRouting';
import type { ReferenceImage, ReferenceMedia, VideoRequestOptions } from './requestTypes';
import type { ModelRef, RequestConfig } from './types';
import { videoAspectRatio } from './videoSettings';

export const h3Limits = { images: 9, quantizedImages: 4, videos: 3, audios: 3, seconds: 15, quantizedSeconds: 10 } as const;

export type H3Workflow =
  | 'text-to-video' | 'multi-reference' | 'multi-reference-4' | 'lh-multi-reference' | 'cf-multi-reference'
  | 'fl2v' | 'cf-fl2v' | 'mj' | 'cf-mj';
export type H3PromptMode = 'T2VA' | 'I2VA' | 'L2VA' | 'FL2VA' | 'Ref2VA';

const frameTable: Record<string, [string, string, string]> = {
  '16:9': ['864x480', '1376x768', '1920x1088'],
  '9:16': ['480x864', '768x1376', '1088x1920'],
  '1:1': ['640x640', '1024x1024', '1440x1440'],
  '2:3': ['544x800', '832x1248', '1184x1760'],
  '3:2': ['800x544', '1248x832', '1760x1184'],
  '3:4': ['576x736', '896x1184', '1248x1664'],
  '4:3': ['736x576', '1184x896', '1664x1248'],
  '21:9': ['992x416', '1568x672', '2208x960'],
};

export function h3FrameSize(size: string | undefined, resolution: string, aspect: string): string {
  if (/^[24]k$/i.test(resolution.trim())) return resolution.trim().toUpperCase();
  if (/^[24]k$/i.test((size ?? '').trim())) return (size ?? '').trim().toUpperCase();
  const row = frameTable[aspect] ?? frameTable['16:9'];
  const lead = /^\d+/.exec(resolution.trim());
  const tier = lead ? Number(lead[0]) : 768;
  return tier <= 480 ? row[0] : tier >= 1000 ? row[2] : row[1];
}

export interface H3PromptInput {
  prompt: string;
  durationSeconds: number;
  imageCount: number;
  hasFirstFrame: boolean;
  hasLastFrame: boolean;
  videoCount: number;
  audioCount: number;
}

export function h3PromptMode(input: H3PromptInput): H3PromptMode {
  if (input.hasFirstFrame && input.hasLastFrame) return 'FL2VA';
  if (input.hasFirstFrame) return 'I2VA';
  if (input.hasLastFrame) return 'L2VA';
  if (input.imageCount > 0 || input.videoCount > 0 || input.audioCount > 0) return 'Ref2VA';
  return 'T2VA';
}

const structuredLines = [/^\s*integrated_multimodal_description:/im, /^\s*overall_soundscape:/im, /^\s*non_diegetic_music:/im];

export function buildH3Prompt(input: H3PromptInput): string {
  const trimmed = input.prompt.trim();
  if (structuredLines.every((line) => line.test(trimmed))) return input.prompt;
  const shot = !trimmed
    ? '[Shot 1] Create a coherent video that follows the requested action.'
    : trimmed.startsWith('[Shot ')
      ? trimmed
      : `[Shot 1] ${trimmed}`;
  const d = Math.max(0, input.durationSeconds).toFixed(2);
  const core = [`integrated_multimodal_description: ${shot}`, 'overall_soundscape: N/A', 'non_diegetic_music: N/A'].join('\n\n');
  switch (h3PromptMode(input)) {
    case 'T2VA':
      return core;
    case 'I2VA':
      return `For the target video, at 0.00 seconds into the target video, <Picture 1> (from [Shot 1]) is fully referenced.\n\n${core}`;
    case 'FL2VA':
      return `How the reference pictures align with the target video -- Picture 1 (from Shot 1) aligns with the 0.00-second mark of the target video; Picture 2 (from Shot 1) aligns with the ${d}-second mark of the target video.\n\n${core}`;
    case 'L2VA':
      return `How the reference pictures align with the target video -- <Picture 1> (from [Shot 1]) aligns with the ${d}-second mark of the target video.\n\n${core}`;
    case 'Ref2VA': {
      const definitions: string[] = [];
      const retention: string[] = [];
      for (let n = 1; n <= input.imageCount; n += 1) {
        definitions.push(`<Picture ${n}> is image reference ${n}, used to preserve the requested visual content and composition.`);
        retention.push(`<Picture ${n}>: reference - preserve the visual identity and relevant composition from the supplied image.`);
      }
      for (let n = 1; n <= input.videoCount; n += 1) {
        definitions.push(`<Video ${n}> is reference video ${n}, used to guide motion, timing, or visual continuity.`);
        retention.push(`<Video ${n}>: reference - use its supplied motion or continuity cues without copying unrelated branding.`);
      }
      for (let n = 1; n <= input.audioCount; n += 1) {
        definitions.push(`<Audio ${n}> is reference audio ${n}, used to guide the requested audio relationship.`);
        retention.push(`<Audio ${n}>: reference - use only the requested audio characteristics.`);
      }
      if (definitions.length === 0) {
        definitions.push('<Subject 1> is the primary subject described in the user prompt.');
        retention.push('<Subject 1>: fully_preserved - retain the subject and action described in the prompt.');
      }
      return [
        ['subject_definitions:', ...definitions].join('\n'),
        "summary:\n[reference generation] The target video follows the supplied reference assets while preserving the user's requested subject, action, timing, and visual continuity.",
        ['retention_analysis:', ...retention].join('\n'),
        `detailed_description:\n${shot}`,
        'overall_soundscape: N/A',
        'non_diegetic_music: N/A',
      ].join('\n\n');
    }
  }
}

export interface H3Plan {
  workflow: H3Workflow;
  frameSize: string;
  large: boolean;
  seconds: number;
  images: ReferenceImage[];
  videos: ReferenceMedia[];
  audios: ReferenceMedia[];
  promptEnhance: boolean;
  aspect: string;
}

/** Applies the channel's limits in order (each breach fails with its fixed text) and picks the workflow. */
export function planH3Request(
  requestConfig: RequestConfig,
  references: ReferenceImage[],
  options: VideoRequestOptions,
  seconds: string | number,
  resolution: string,
): H3Plan {
  const profile = videoProfileOf(requestConfig, requestConfig.model);
  const quantized = profile === 'quantized';
  const manga = profile === 'manga' || (!quantized && requestConfig.h3Variant === 'manga');
  const fourStep = profile === 'four-step';
  const aspect = videoAspectRatio(requestConfig.size);
  const frameSize = h3FrameSize(requestConfig.size, resolution, aspect);
  const large = frameSize === '2K' || frameSize === '4K';
  const first = options.firstImage;
  const last = options.lastImage;
  const videoRefs = options.referenceVideos ?? [];
  const audioRefs = options.referenceAudios ?? [];
  const parsed = Math.floor(Number(seconds));
  const s = Number.isFinite(parsed) ? Math.max(1, parsed) : 6;

  const imageCap = quantized ? h3Limits.quantizedImages : h3Limits.images;
  const fail = (text: string) => new Error(text);
  if (references.length > imageCap) throw fail(`当前 MiniMax H3 渠道最多支持 ${imageCap} 张图片参考。`);
  if (videoRefs.length > h3Limits.videos) throw fail('MiniMax H3 最多支持 3 个参考视频。');
  if (audioRefs.length > h3Limits.audios) throw fail('MiniMax H3 最多支持 3 个参考音频。');
  if (last && !first) throw fail('MiniMax H3 尾帧不能单独使用，请同时提供首帧。');
  if (first && (manga || quantized || fourStep)) throw fail('当前 MiniMax H3 渠道不支持独立首帧/首尾帧工作流，请改用参考图模式。');
  if (fourStep && large) throw fail('MiniMax H3 四步采样渠道最高支持 1080P，不支持 2K/4K。');
  if (quantized && large) throw fail('MiniMax H3 量化渠道最高支持 768P，不支持 2K/4K。');
  if (quantized && s > h3Limits.quantizedSeconds) throw fail('MiniMax H3 量化版最长支持 10 秒。');
  if (quantized && (videoRefs.length > 0 || audioRefs.length > 0)) throw fail('MiniMax H3 量化版不支持视频或音频参考。');

  const images = first ? [first, ...(last ? [last] : [])] : references.slice(0, h3Limits.images);
  const videos = videoRefs.slice(0, h3Limits.videos);
  const audios = audioRefs.slice(0, h3Limits.audios);
  let workflow: H3Workflow;
  if (manga) workflow = large ? 'cf-mj' : 'mj';
  else if (first) workflow = large ? 'cf-fl2v' : 'fl2v';
  else if (quantized) workflow = 'lh-multi-reference';
  else if (large) workflow = 'cf-multi-reference';
  else if (fourStep) workflow = 'multi-reference-4';
  else if (images.length + videos.length + audios.length > 0) workflow = 'multi-reference';
  else workflow = 'text-to-video';
  return {
    workflow,
    frameSize,
    large,
    seconds: Math.min(s, quantized ? h3Limits.quantizedSeconds : h3Limits.seconds),
    images,
    videos,
    audios,
    promptEnhance: profile === 'enhanced',
    aspect,
  };
}

async function imageBlob(image: ReferenceImage): Promise<Blob> {
  try {
    const stored = image.storageKey ? await getImageBlob(image.storageKey) : undefined;
    if (stored) return stored;
    const source = image.dataUrl || image.url || '';
    const response = /^https:/i.test(source) ? await shellFetch(source) : await fetch(source);
    if (!response.ok) throw new Error(String(response.status));
    return await response.blob();
  } catch {
    throw new Error(apiErrorText('referenceImageReadFailed'));
  }
}

async function mediaBlob(media: ReferenceMedia, kind: 'video' | 'audio'): Promise<Blob> {
  const failure = () => new Error(apiErrorText(kind === 'video' ? 'invalidReferenceVideo' : 'invalidReferenceAudio'));
  const stored = media.storageKey ? await getMediaBlob(media.storageKey).catch(() => undefined) : undefined;
  if (stored) return stored;
  let response: Response;
  try {
    response = /^(blob|data):/i.test(media.url) ? await fetch(media.url) : await shellFetch(media.url);
  } catch {
    throw failure();
  }
  if (!response.ok) throw failure();
  return response.blob();
}

export async function buildH3MultipartBody(
  requestConfig: RequestConfig,
  _ref: ModelRef,
  prompt: string,
  references: ReferenceImage[],
  options: VideoRequestOptions,
  seconds: string | number,
  resolution: string,
): Promise<{ body: FormData; plan: H3Plan }> {
  const plan = planH3Request(requestConfig, references, options, seconds, resolution);
  const text = buildH3Prompt({
    prompt,
    durationSeconds: plan.seconds,
    imageCount: plan.images.length,
    hasFirstFrame: !!options.firstImage,
    hasLastFrame: !!options.lastImage,
    videoCount: plan.videos.length,
    audioCount: plan.audios.length,
  });
  const [images, videos, audios] = await Promise.all([
    Promise.all(plan.images.map(imageBlob)),
    Promise.all(plan.videos.map((v) => mediaBlob(v, 'video'))),
    Promise.all(plan.audios.map((a) => mediaBlob(a, 'audio'))),
  ]);
  const form = new FormData();
  form.append('model', 'minimax_h3');
  form.append('prompt', text);
  form.append('seconds', String(plan.seconds));
  form.append('workflow_id', plan.workflow);
  form.append('size', plan.frameSize);
  form.append('prompt_enhance', plan.promptEnhance ? 'true' : 'false');
  if (plan.large) form.append('aspect_ratio', plan.aspect);
  images.forEach((blob, i) => form.append('images', blob, plan.images[i].name || `reference-${i + 1}.png`));
  videos.forEach((blob, i) => form.append('reference_videos', blob, `reference-${i + 1}.mp4`));
  audios.forEach((blob, i) => form.append('reference_audios', blob, `reference-${i + 1}.mp3`));
  return { body: form, plan };
}
