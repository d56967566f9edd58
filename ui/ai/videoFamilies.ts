// Video model families as data: one ordered first-match table gives each family its resolutions,
// fixed durations and longest duration; the model groups of the video picker sit beside it.
import {
  h3MangaResolutionOptions,
  h3ResolutionOptions,
  normalizeVideoResolution,
  videoResolutionOptions,
  type ResolutionOption,
} from './generationSettings';
import { channelGroupPrefix, guessVideoProfile, isMinimaxH3Model, isQuantizedH3Model, isSeedanceModel, modelNameOf, resolveChannel, videoProfileOf } from './modelRouting';
import type { AiConfig, ModelRef, VideoProfile } from './types';

export type VideoFamily = 'h3' | 'seedance' | 'grok' | 'grok-fast' | 'other';
export type H3Variant = 'daily' | 'manga' | 'quantized';

/** The part of a model reference after its last "::", lower-cased, without blanks, "_", "." or "-". */
export function modelKeyOf(ref: string): string {
  const at = ref.lastIndexOf('::');
  return (at >= 0 ? ref.slice(at + 2) : ref).toLowerCase().replace(/[\s_.-]/g, '');
}

/** "grok", then optionally "imagine", then "video", each joined by an optional "-", "_" or space. */
export function isGrokVideoName(ref: ModelRef): boolean {
  return /grok[-_ ]?(imagine[-_ ]?)?video/.test(modelNameOf(ref).toLowerCase());
}

export function videoFamilyOf(ref: ModelRef): VideoFamily {
  if (isMinimaxH3Model(ref)) return 'h3';
  if (isSeedanceModel(ref)) return 'seedance';
  if (isGrokVideoName(ref)) return /(1|3)[._-]?5/.test(modelNameOf(ref).toLowerCase()) ? 'grok-fast' : 'grok';
  return 'other';
}

export interface FamilyRow {
  family: VideoFamily;
  profile?: VideoProfile;
  variant?: H3Variant;
  key?: string;
  resolutions: readonly ResolutionOption[];
  /** Fixed durations in seconds; none lets the user choose. */
  fixedSeconds?: readonly number[];
  maxSeconds?: number;
}

const only = (...values: string[]): ResolutionOption[] => values.map((value) => ({ value, label: `${value}p` }));
const fourStep = only('480', '768', '1080');

/** First match wins; a row's absent fields match anything. */
export const videoFamilyTable: readonly FamilyRow[] = [
  { family: 'h3', profile: 'four-step', variant: 'quantized', resolutions: fourStep, fixedSeconds: [10] },
  { family: 'h3', profile: 'four-step', resolutions: fourStep, maxSeconds: 15 },
  { family: 'h3', variant: 'manga', resolutions: h3MangaResolutionOptions, maxSeconds: 15 },
  { family: 'h3', variant: 'quantized', resolutions: only('768'), fixedSeconds: [10] },
  { family: 'h3', resolutions: h3ResolutionOptions, maxSeconds: 15 },
  { family: 'seedance', key: 'seedance25vip', resolutions: only('720'), fixedSeconds: [30] },
  { family: 'seedance', key: 'seedance20', resolutions: only('720'), fixedSeconds: [10, 15] },
  { family: 'seedance', resolutions: only('720'), fixedSeconds: [10] },
  { family: 'grok-fast', resolutions: only('1080'), maxSeconds: 15 },
  { family: 'grok', resolutions: only('480', '720'), maxSeconds: 15 },
  { family: 'other', resolutions: videoResolutionOptions, maxSeconds: 30 },
];

export function findFamilyRow(q: { family: VideoFamily; profile?: VideoProfile; variant?: string; key?: string }): FamilyRow {
  const row = videoFamilyTable.find(
    (r) => r.family === q.family && (!r.profile || r.profile === q.profile) && (!r.variant || r.variant === q.variant) && (!r.key || r.key === q.key),
  );
  return row ?? videoFamilyTable[videoFamilyTable.length - 1];
}

/** The H3 variant in force: a quantized or manga channel fixes it, a quantized model name too. */
export function h3VariantOf(profile: VideoProfile, model: ModelRef, stored: string | undefined): H3Variant | string {
  if (profile === 'quantized') return 'quantized';
  if (profile === 'manga') return 'manga';
  if (isQuantizedH3Model(model)) return 'quantized';
  return stored || 'daily';
}

export interface VideoFacts {
  model: ModelRef;
  family: VideoFamily;
  profile: VideoProfile;
  variant: string;
  resolutions: readonly ResolutionOption[];
  fixedSeconds?: readonly number[];
  maxSeconds: number;
}

/** What the video form offers for the configuration's model. */
export function videoFactsFor(config: AiConfig): VideoFacts {
  const model = config.model || config.videoModel;
  const family = videoFamilyOf(model);
  const profile = videoProfileOf(config, model);
  const variant = family === 'h3' ? h3VariantOf(profile, model, config.h3Variant) : '';
  const row = findFamilyRow({ family, profile, variant, key: modelKeyOf(modelNameOf(model)) });
  const fixed = row.fixedSeconds;
  const maxSeconds = fixed ? fixed[fixed.length - 1] : (row.maxSeconds ?? 30);
  return { model, family, profile, variant, resolutions: row.resolutions, fixedSeconds: fixed, maxSeconds };
}

/** The fixed durations a Seedance model key forces on a run. */
export function seedanceFixedSeconds(key: string): readonly number[] {
  return findFamilyRow({ family: 'seedance', key }).fixedSeconds ?? [10];
}

/** The resolution the form marks: H3 reads "720" as "768" and writes 2K/4K upper-cased. */
export function selectedVideoResolution(vquality: string | undefined, family: VideoFamily): string {
  const r = normalizeVideoResolution(vquality);
  if (/^[24]k$/i.test(r)) return r.toUpperCase();
  return family === 'h3' && r === '720' ? '768' : r;
}

/** The duration the form marks: the first fixed one when the stored one is not among them. */
export function selectedVideoSeconds(seconds: string | undefined, fixed: readonly number[] | undefined): string {
  const s = (seconds ?? '').trim() || '6';
  return fixed && !fixed.includes(Number(s)) ? String(fixed[0]) : s;
}

/** What the duration field sends for a typed value. */
export function typedVideoSeconds(typed: number | null | undefined, fixed: readonly number[] | undefined, max: number): string {
  const n = Number(typed);
  if (fixed) {
    let best = fixed[0];
    for (const f of fixed) if (Math.abs(f - n) < Math.abs(best - n)) best = f;
    return String(best);
  }
  const v = !Number.isFinite(n) || n === 0 ? 1 : n;
  return String(Math.min(Math.max(v, 1), max));
}

// ---- picker groups ----

export type VideoModelGroup = 'seedance' | 'h3' | 'grok' | 'other';
export const videoModelGroups: readonly VideoModelGroup[] = ['seedance', 'h3', 'grok', 'other'];
export const videoModelGroupLabels: Record<VideoModelGroup, string> = { seedance: 'SD 模型', h3: 'H3 模型', grok: 'Grok 视频', other: '其他视频' };

export function videoModelGroup(ref: ModelRef): VideoModelGroup {
  if (isMinimaxH3Model(ref)) return 'h3';
  if (isSeedanceModel(ref)) return 'seedance';
  if (modelNameOf(ref).toLowerCase().includes('grok')) return 'grok';
  return 'other';
}

const channelWords: Record<Exclude<VideoModelGroup, 'other'>, (name: string) => boolean> = {
  h3: (n) => n.includes('minimax') || n.includes('h3'),
  seedance: (n) => n.includes('seedance') || /(^|[^a-z0-9])sd([^a-z0-9]|$)/.test(n),
  grok: (n) => n.includes('grok'),
};

export function channelMatchesVideoGroup(config: AiConfig, ref: ModelRef, group: VideoModelGroup): boolean {
  if (group === 'other') return true;
  return channelWords[group](resolveChannel(config, ref).name.toLowerCase());
}

const profileLabels: Partial<Record<VideoProfile, string>> = { enhanced: '官方提示词增强', 'four-step': '四步采样', manga: '漫剧特供', quantized: '量化版' };

export function videoModelLabel(config: AiConfig, ref: ModelRef, group: VideoModelGroup): string {
  const channel = resolveChannel(config, ref);
  const name = modelNameOf(ref);
  if (group === 'h3') {
    const label = profileLabels[channel.managedVideoProfile ?? guessVideoProfile(channel.name)];
    if (label) return label;
  }
  if (group === 'seedance') return name.replace(/^seedance/i, 'Seedance');
  if (group === 'grok') return name.replace(/^grok/i, 'Grok');
  const channelName = channel.name.replace(channelGroupPrefix, '').trim();
  return channelName && channelName !== name ? `${name} · ${channelName}` : name;
}

/** The models of each group, narrowed to fitting channels when any fit; groups in offering order. */
export function groupVideoModels(config: AiConfig, refs: readonly ModelRef[]): Record<VideoModelGroup, ModelRef[]> {
  const out: Record<VideoModelGroup, ModelRef[]> = { seedance: [], h3: [], grok: [], other: [] };
  for (const ref of refs) out[videoModelGroup(ref)].push(ref);
  for (const group of videoModelGroups) {
    const fitting = out[group].filter((ref) => channelMatchesVideoGroup(config, ref, group));
    if (fitting.length > 0) out[group] = fitting;
  }
  return out;
}
