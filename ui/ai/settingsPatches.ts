// How the settings forms' (key, value) pairs land in a node's metadata, the patches of a model
// or H3 variant change, and the MiniMax H3 input rules of configuration nodes.
import type { InputSummary } from '../canvas-model/nodeInputs';
import type { NodeMetadata } from '../canvas-model/types';
import { isMinimaxH3Model, isQuantizedH3Model, isSeedanceModel, videoProfileOf } from './modelRouting';
import type { AiConfig, ModelRef } from './types';

export function videoSettingToMetadata(key: string, value: string): NodeMetadata {
  if (key === 'videoSeconds') return { seconds: value };
  if (key === 'videoGenerateAudio') return { generateAudio: value };
  if (key === 'videoWatermark') return { watermark: value };
  return { [key]: value };
}

export function audioSettingToMetadata(key: string, value: string): NodeMetadata {
  if (key === 'audioVoice' || key === 'audioFormat' || key === 'audioSpeed') return { [key]: value };
  return { audioInstructions: value };
}

/** Image forms of the canvas: the count is stored as a number. */
export function imageSettingToMetadata(key: string, value: string): NodeMetadata {
  if (key !== 'count') return { [key]: value };
  const n = Number(value);
  return { count: !Number.isFinite(n) || n === 0 ? 1 : n };
}

export function modelChangePatch(ref: ModelRef, config: AiConfig): NodeMetadata {
  if (isSeedanceModel(ref)) return { model: ref, videoReferenceMode: 'reference' };
  if (!isMinimaxH3Model(ref)) return { model: ref };
  const profile = videoProfileOf(config, ref);
  const h3Variant = profile === 'quantized' ? 'quantized' : profile === 'manga' ? 'manga' : isQuantizedH3Model(ref) ? 'quantized' : 'daily';
  return { model: ref, vquality: '768', h3Variant, videoReferenceMode: 'reference' };
}

export function h3VariantPatch(variant: string, resolution: string): NodeMetadata {
  if (variant !== 'manga') return { h3Variant: variant };
  const patch: NodeMetadata = { h3Variant: variant, videoReferenceMode: 'reference' };
  if (String(resolution ?? '').replace(/p$/i, '') === '1080') patch.vquality = '768';
  return patch;
}

export interface H3Inputs {
  isMiniMaxH3: boolean;
  isQuantizedH3: boolean;
  managedH3Profile?: string;
  h3Variant: string;
  h3ReferenceMode: string;
  resolution: string;
  seconds: string | number;
  inputSummary: InputSummary;
}

const large = (r: string) => ['2K', '4K'].includes(String(r ?? '').toUpperCase());
const firstLast = (i: H3Inputs) => i.h3ReferenceMode === 'first-last';
const imageLimit = (i: H3Inputs) => (i.isQuantizedH3 ? 4 : 9);

/** In order; the first rule that applies gives its message. */
export const h3InputRules: ReadonlyArray<{ rule: (i: H3Inputs) => boolean; message: (i: H3Inputs) => string }> = [
  { rule: (i) => i.h3Variant === 'manga' && firstLast(i), message: () => '漫剧特供使用多参考图；首尾帧请切换到日常全能版。' },
  { rule: (i) => i.managedH3Profile === 'four-step' && firstLast(i), message: () => '四步采样渠道使用多参考图，不支持独立首尾帧工作流。' },
  { rule: (i) => i.isQuantizedH3 && firstLast(i), message: () => '量化渠道使用多参考图，不支持独立首尾帧工作流。' },
  { rule: (i) => i.inputSummary.imageCount > imageLimit(i), message: (i) => `当前 MiniMax H3 渠道最多使用 ${imageLimit(i)} 张图片参考，请移除多余图片。` },
  { rule: (i) => i.inputSummary.videoCount > 3, message: () => 'MiniMax H3 最多使用 3 个参考视频，请移除多余视频。' },
  { rule: (i) => i.inputSummary.audioCount > 3, message: () => 'MiniMax H3 最多使用 3 个参考音频，请移除多余音频。' },
  { rule: (i) => firstLast(i) && (i.inputSummary.imageCount < 1 || i.inputSummary.imageCount > 2), message: () => '首帧/首尾帧模式需要 1 张或 2 张图片参考。' },
  { rule: (i) => i.managedH3Profile === 'four-step' && large(i.resolution), message: () => '四步采样渠道最高支持 1080P。' },
  { rule: (i) => i.isQuantizedH3 && large(i.resolution), message: () => '量化渠道最高支持 768P。' },
  { rule: (i) => i.isQuantizedH3 && Number(i.seconds) > 10, message: () => '量化版最长支持 10 秒。' },
  { rule: (i) => i.isQuantizedH3 && (i.inputSummary.videoCount > 0 || i.inputSummary.audioCount > 0), message: () => '量化版不支持视频或音频参考，请仅保留图片参考。' },
];

export function validateH3Inputs(inputs: H3Inputs): string {
  if (!inputs.isMiniMaxH3) return '';
  return h3InputRules.find((r) => r.rule(inputs))?.message(inputs) ?? '';
}
