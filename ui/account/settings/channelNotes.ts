// What a channel of the account offers, as the channels tab lists it: capability lines, and for
// video channels the family's resolution and reference rules.
import type { AiChannel, ModelCapability } from '../../ai/types';

export type VideoChannelFamily = 'h3' | 'seedance' | 'grok' | 'mixed';
type NamedFamily = Exclude<VideoChannelFamily, 'mixed'>;
export type FamilyCounts = Record<NamedFamily, number>;

// Anywhere in the name: gateways prefix their model names with vendors and groups.
const familyOfModel: Record<NamedFamily, RegExp> = {
  h3: /minimax[\s_-]*h3/i,
  seedance: /seedance/i,
  grok: /grok/i,
};
const namedFamilies: NamedFamily[] = ['h3', 'seedance', 'grok'];

/** The family a video channel stands for: its name first, else the one family it holds models of. */
export function videoChannelFamily(name: string, counts: FamilyCounts): VideoChannelFamily {
  const s = name.trim().toLowerCase();
  if (s.includes('grok')) return 'grok';
  if (s.includes('seedance') || /sd\s*(视频|video)/i.test(s)) return 'seedance';
  if (s.includes('minimax') || s.includes('h3')) return 'h3';
  const held = namedFamilies.filter((f) => counts[f] > 0);
  return held.length === 1 ? held[0] : 'mixed';
}

const missingFamilyLine: Record<NamedFamily, string> = {
  h3: '配置异常：该 H3 渠道没有返回 MiniMax H3 模型，请检查密钥所属分组',
  grok: '配置异常：该 Grok 渠道没有返回 Grok 视频模型，请检查密钥所属分组',
  seedance: '配置异常：该 SD 视频渠道没有返回 Seedance 模型，请检查密钥所属分组',
};

const h3Lines: Record<string, string[]> = {
  quantized: ['清晰度与时长：仅 768p，最长 10 秒', '参考素材：图片可不传，最多 4 张；不支持参考视频、参考音频和独立首尾帧'],
  manga: ['清晰度：768p、2K、4K；超分任务会继续排队处理', '参考素材：图片最多 9 张、视频 3 个、音频 3 个；不支持首尾帧'],
  'four-step': ['清晰度：最高 1080p，不支持 2K/4K', '参考素材：可不传；图片最多 9 张、视频 3 个、音频 3 个；不支持独立首尾帧工作流'],
};
const h3OtherLines = ['清晰度：768p、1080p、2K、4K', '参考素材：可不传；图片最多 9 张、视频 3 个、音频 3 个；首帧/首尾帧支持 1-2 张图'];
const grokLines = ['清晰度：基础版 480p/720p；1.5 版 1080p', '参考素材：纯文本可生成；图生视频只支持 1 张首帧图，不支持尾帧、参考视频或参考音频'];
const seedanceLines = [
  'Seedance 2.0：720p，10 秒或 15 秒',
  'Seedance 2.5：720p、10 秒；VIP：720p、30 秒',
  '参考素材：支持具体模型已开放的参考图/首尾帧；不支持参考视频或参考音频',
];

const namesOf = (channel: AiChannel, capability: ModelCapability) => channel.models.filter((m) => m.capability === capability).map((m) => m.name);

/** The lines of a channel holding video models. */
export function videoChannelNotes(channel: AiChannel): string[] {
  const video = namesOf(channel, 'video');
  const byFamily = Object.fromEntries(namedFamilies.map((f) => [f, video.filter((n) => familyOfModel[f].test(n))])) as Record<NamedFamily, string[]>;
  const family = videoChannelFamily(channel.name, { h3: byFamily.h3.length, seedance: byFamily.seedance.length, grok: byFamily.grok.length });
  if (family === 'mixed') return [`后台视频模型：${video.join('、')}`, '这是通用混合渠道，具体清晰度和参考素材规则以生成时选择的模型为准'];
  const names = byFamily[family];
  const first = names.length > 0 ? `可用模型：${names.join('、')}` : missingFamilyLine[family];
  const profile = channel.managedVideoProfile ?? 'standard';
  const rest = family === 'h3' ? (h3Lines[profile] ?? h3OtherLines) : family === 'grok' ? grokLines : seedanceLines;
  return [first, ...rest];
}

const capabilityLabels: [ModelCapability, string][] = [
  ['image', '图片模型'],
  ['text', '文本模型'],
  ['audio', '音频模型'],
];

/** What the channel offers, one line each; a channel without models says what to check. */
export function channelCapabilityLines(channel: AiChannel): string[] {
  if (channel.models.length === 0) return ['配置异常：后台没有给这把密钥返回可用模型，请检查密钥所属分组后刷新'];
  if (channel.models.some((m) => m.capability === 'video')) return videoChannelNotes(channel);
  return capabilityLabels.flatMap(([capability, label]) => {
    const names = namesOf(channel, capability);
    return names.length > 0 ? [`${label}：${names.join('、')}`] : [];
  });
}
