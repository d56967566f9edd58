// Everything a configuration node's body shows, derived from the node, the configuration and
// the counts of its inputs.
import { isMinimaxH3Model, isQuantizedH3Model, isSeedanceModel, mediaCapabilityOf, resolveChannel, videoProfileOf } from '../../ai/modelRouting';
import { validateH3Inputs } from '../../ai/settingsPatches';
import type { AiConfig, VideoProfile } from '../../ai/types';
import { h3VariantOf } from '../../ai/videoFamilies';
import type { InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode } from '../../canvas-model/types';
import { resolveNodeConfig, type GenerationMode } from '../../canvas/generation/runConfig';
import { hasPromptText } from '../../canvas-model/promptText';

/** The settings of a configuration node and of the prompt panel: node metadata over the configuration. */
export const resolveConfigNodeSettings = resolveNodeConfig;
export const resolvePromptPanelSettings = resolveNodeConfig;

const modes: readonly GenerationMode[] = ['image', 'text', 'video', 'audio'];
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export interface ConfigBodyState {
  mode: GenerationMode;
  settings: AiConfig;
  isH3: boolean;
  isSeedance: boolean;
  managedProfile?: VideoProfile;
  profile: VideoProfile;
  quantized: boolean;
  variant: string;
  referenceMode: string;
  hasPrompt: boolean;
  hasInputs: boolean;
  h3Message: string;
  seedanceMessage: string;
  mediaMessage: string;
  /** The first message that is not empty. */
  blockingMessage: string;
  canGenerate: boolean;
  firstLastDisabled: boolean;
  textCount: number;
}

export const seedanceFirstLastMessage = 'Seedance 首尾帧需要按顺序添加恰好 2 张图片。';
export const mediaInputsMessage = '当前模型不支持参考视频或参考音频，请改选 MiniMax H3 渠道；这些连线不会被静默丢弃。';

export function deriveConfigBody(node: CanvasNode, config: AiConfig, summary: InputSummary): ConfigBodyState {
  const m = node.metadata;
  const stored = text(m.generationMode) as GenerationMode;
  const mode: GenerationMode = modes.includes(stored) ? stored : mediaCapabilityOf(config, text(m.model));
  const settings = resolveConfigNodeSettings(config, node, mode);
  const model = settings.model;
  const isH3 = mode === 'video' && isMinimaxH3Model(model);
  const isSeedance = mode === 'video' && isSeedanceModel(model);
  const managedProfile = resolveChannel(config, model).managedVideoProfile;
  const profile = videoProfileOf(config, model);
  const quantized = profile === 'quantized' || isQuantizedH3Model(model);
  const variant = quantized ? 'quantized' : h3VariantOf(profile, model, settings.h3Variant);
  const referenceMode = text(m.videoReferenceMode) || 'reference';
  const hasPrompt = hasPromptText(m);
  const hasInputs = summary.textCount + summary.imageCount + summary.videoCount + summary.audioCount > 0;
  const h3Message = validateH3Inputs({
    isMiniMaxH3: isH3,
    isQuantizedH3: quantized,
    managedH3Profile: managedProfile,
    h3Variant: variant,
    h3ReferenceMode: referenceMode,
    resolution: settings.vquality,
    seconds: settings.videoSeconds,
    inputSummary: summary,
  });
  const seedanceMessage = isSeedance && referenceMode === 'first-last' && summary.imageCount !== 2 ? seedanceFirstLastMessage : '';
  const mediaMessage = mode === 'video' && !isH3 && summary.videoCount + summary.audioCount > 0 ? mediaInputsMessage : '';
  const blockingMessage = h3Message || seedanceMessage || mediaMessage;
  const ready = hasPrompt || (mode === 'audio' ? summary.textCount > 0 : hasInputs);
  const count = Number(m.textCount);
  return {
    mode,
    settings,
    isH3,
    isSeedance,
    managedProfile,
    profile,
    quantized,
    variant,
    referenceMode,
    hasPrompt,
    hasInputs,
    h3Message,
    seedanceMessage,
    mediaMessage,
    blockingMessage,
    canGenerate: ready && !blockingMessage,
    firstLastDisabled: variant === 'manga' || quantized || managedProfile === 'four-step',
    textCount: Number.isFinite(count) && count > 0 ? count : 1,
  };
}

/** The fixed line a managed H3 channel shows in place of the variant buttons. */
export function managedProfileLine(profile: VideoProfile): string {
  switch (profile) {
    case 'quantized':
      return '量化版当前渠道固定 10 秒，最多 4 张图片参考；不支持视频或音频参考。';
    case 'manga':
      return '漫剧特供：支持图片、视频和音频参考；支持 768p、2K、4K。';
    case 'four-step':
      return '四步采样：支持图片、视频和音频参考；最高 1080p。';
    case 'enhanced':
      return '官方提示词增强：支持图片、视频和音频参考；支持 768p、1080p、2K、4K。';
    default:
      return '日常全能：支持图片、视频和音频参考；支持 768p、1080p、2K、4K。';
  }
}

export function h3Hint(s: Pick<ConfigBodyState, 'referenceMode' | 'quantized' | 'variant' | 'managedProfile'>): string {
  let hint =
    s.referenceMode === 'first-last'
      ? '添加 1 张图作为首帧；添加 2 张图时，第 1 张是首帧、第 2 张是尾帧。'
      : s.quantized
        ? '参考模式最多添加 4 张图片；不支持视频和音频。'
        : '参考模式最多添加 9 张图片、3 个视频和 3 个音频；纯文本视频无需添加素材。';
  if (s.variant === 'manga') hint += ' 漫剧特供生成和超分耗时更长。';
  if (s.managedProfile === 'four-step') hint += ' 四步采样最高支持 1080P。';
  return hint;
}
