import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from './defaults';
import {
  alignToSizeStep,
  findImageSizePreset,
  formatAudioSpeed,
  normalizeAudioSpeed,
  normalizeVideoResolution,
  normalizeVideoSize,
  parseImageSize,
  parseVideoSize,
  shownImageCount,
  videoResolutionLabel,
  videoSecondsLabel,
  videoSizeLabel,
} from './generationSettings';
import { h3VariantPatch, modelChangePatch, validateH3Inputs, type H3Inputs } from './settingsPatches';
import { channelMatchesVideoGroup, groupVideoModels, selectedVideoSeconds, typedVideoSeconds, videoFactsFor, videoModelLabel } from './videoFamilies';
import { testChannel } from './testChannels';
import type { AiChannel, AiConfig } from './types';

const channel = testChannel;

function config(channels: AiChannel[], patch: Partial<AiConfig> = {}): AiConfig {
  return { ...defaultAiConfig(), channels, ...patch };
}

describe('image size and count', () => {
  it.each([
    { typed: 1000, on: true, want: 1008 },
    { typed: 1000, on: false, want: 1000 },
    { typed: 1024, on: true, want: 1024 },
    { typed: 1, on: true, want: 16 },
  ])('align $typed (on: $on) → $want', ({ typed, on, want }) => expect(alignToSizeStep(typed, on)).toBe(want));

  it('presets: 16:9 stores the ratio and shows 1824 × 1024; 16:9(4k) stores pixels', () => {
    const wide = findImageSizePreset('16:9')!;
    expect(wide.stored).toBe('16:9');
    expect(parseImageSize(wide.stored, wide)).toEqual({ width: 1824, height: 1024 });
    expect(findImageSizePreset('16:9-4k')!.stored).toBe('3840x2160');
    expect(findImageSizePreset('3840x2160')!.label).toBe('16:9(4k)');
    expect(parseImageSize('1000x1024', findImageSizePreset('1:1')!)).toEqual({ width: 1000, height: 1024 });
  });

  it.each([
    { stored: 0, max: 15, want: 1 },
    { stored: 'abc', max: 15, want: 1 },
    { stored: 40, max: 15, want: 15 },
    { stored: -3.7, max: 15, want: 3 },
    { stored: 12, max: 10, want: 10 },
  ])('count $stored (max $max) shows $want', ({ stored, max, want }) => expect(shownImageCount(stored, max)).toBe(want));
});

describe('speech speed', () => {
  it.each([
    { typed: '5', want: '4' },
    { typed: '0.333', want: '0.33' },
    { typed: '', want: '0.25' },
    { typed: 'x', want: '1' },
    { typed: '1.50', want: '1.5' },
  ])('"$typed" → "$want"', ({ typed, want }) => expect(normalizeAudioSpeed(typed)).toBe(want));
  it('the label', () => expect(formatAudioSpeed('1.25')).toBe('1.25x'));
});

describe('video size and resolution', () => {
  it.each([
    { size: '1:1', want: '1280x720', shown: { width: 1280, height: 720 } },
    { size: '3:4', want: '720x1280', shown: { width: 720, height: 1280 } },
    { size: 'auto', want: 'auto', shown: { width: 0, height: 0 } },
    { size: '', want: '1280x720', shown: { width: 1280, height: 720 } },
    { size: '1000x500', want: '1000x500', shown: { width: 1000, height: 500 } },
  ])('size "$size" → $want', ({ size, want, shown }) => {
    expect(normalizeVideoSize(size)).toBe(want);
    expect(parseVideoSize(normalizeVideoSize(size))).toEqual(shown);
  });

  it.each([
    { v: '480p', want: '480' },
    { v: 'low', want: '480' },
    { v: 'high', want: '720' },
    { v: '', want: '720' },
    { v: '1080P', want: '1080' },
    { v: '2K', want: '2K' },
  ])('resolution "$v" → $want', ({ v, want }) => expect(normalizeVideoResolution(v)).toBe(want));

  it.each([
    { v: '720', model: 'x::minimax_h3', want: '768p' },
    { v: '4k', model: 'x::minimax_h3', want: '4K' },
    { v: '720', model: 'x::seedance-2.0', want: '720p' },
  ])('label $v on $model → $want', ({ v, model, want }) => expect(videoResolutionLabel(v, model)).toBe(want));

  it('size and seconds labels', () => {
    expect(videoSizeLabel('9:16')).toBe('竖屏');
    expect(videoSizeLabel('auto')).toBe('自适应');
    expect(videoSizeLabel('999x333')).toBe('999x333');
    expect(videoSecondsLabel(' -1 ')).toBe('智能');
    expect(videoSecondsLabel('')).toBe('6s');
  });
});

describe('the family table', () => {
  const cases: Array<{ name: string; cfg: AiConfig; res: string[]; fixed?: number[]; max: number }> = [
    { name: 'seedance-2.0', cfg: config([channel('a', 'SD', ['seedance-2.0'])], { model: 'a::seedance-2.0' }), res: ['720'], fixed: [10, 15], max: 15 },
    { name: 'seedance-2.5-vip', cfg: config([channel('a', 'SD', ['seedance-2.5-vip'])], { model: 'a::seedance-2.5-vip' }), res: ['720'], fixed: [30], max: 30 },
    { name: 'H3 on a quantized channel', cfg: config([channel('a', 'H3', ['minimax_h3'], 'quantized')], { model: 'a::minimax_h3' }), res: ['768'], fixed: [10], max: 10 },
    { name: 'H3 four-step', cfg: config([channel('a', 'H3 四步', ['minimax_h3'])], { model: 'a::minimax_h3' }), res: ['480', '768', '1080'], max: 15 },
    { name: 'H3 manga variant', cfg: config([channel('a', 'H3', ['minimax_h3'])], { model: 'a::minimax_h3', h3Variant: 'manga' }), res: ['768', '2K', '4K'], max: 15 },
    { name: 'H3 daily', cfg: config([channel('a', 'H3', ['minimax_h3'])], { model: 'a::minimax_h3' }), res: ['768', '1080', '2K', '4K'], max: 15 },
    { name: 'grok-imagine-video-1.5', cfg: config([channel('a', 'G', ['grok-imagine-video-1.5'])], { model: 'a::grok-imagine-video-1.5' }), res: ['1080'], max: 15 },
    { name: 'grok-imagine-video', cfg: config([channel('a', 'G', ['grok-imagine-video'])], { model: 'a::grok-imagine-video' }), res: ['480', '720'], max: 15 },
    { name: 'another video model', cfg: config([channel('a', 'V', ['veo-3'])], { model: 'a::veo-3' }), res: ['480', '720', '768', '1080'], max: 30 },
  ];
  it.each(cases)('$name', ({ cfg, res, fixed, max }) => {
    const facts = videoFactsFor(cfg);
    expect(facts.resolutions.map((r) => r.value)).toEqual(res);
    expect(facts.fixedSeconds).toEqual(fixed);
    expect(facts.maxSeconds).toBe(max);
  });

  it('seedance-2.0: stored 6 shows 10; typed 13 → 15, 12 → 10, 12.5 → 10', () => {
    expect(selectedVideoSeconds('6', [10, 15])).toBe('10');
    expect(selectedVideoSeconds('15', [10, 15])).toBe('15');
    expect([13, 12, 12.5].map((n) => typedVideoSeconds(n, [10, 15], 15))).toEqual(['15', '10', '10']);
  });

  it('free durations clamp to 1 … max, 0 reads as 1', () => {
    expect([0, 40, 7].map((n) => typedVideoSeconds(n, undefined, 15))).toEqual(['1', '15', '7']);
  });
});

describe('video picker groups', () => {
  it.each([
    { name: 'SD 渠道', want: true },
    { name: 'sd-pro', want: true },
    { name: 'sd2 fast', want: false },
    { name: 'wisdom', want: false },
    { name: 'Seedance official', want: true },
  ])('"$name" names a Seedance channel: $want', ({ name, want }) => {
    const cfg = config([channel('a', name, ['seedance-2.0'])]);
    expect(channelMatchesVideoGroup(cfg, 'a::seedance-2.0', 'seedance')).toBe(want);
  });

  it('a group keeps only fitting channels when one fits, else all', () => {
    const cfg = config([channel('a', 'MiniMax', ['minimax_h3']), channel('b', 'Other', ['minimax_h3', 'seedance-2.0'])]);
    const groups = groupVideoModels(cfg, ['a::minimax_h3', 'b::minimax_h3', 'b::seedance-2.0']);
    expect(groups.h3).toEqual(['a::minimax_h3']);
    expect(groups.seedance).toEqual(['b::seedance-2.0']);
  });

  it.each([
    { ch: channel('a', 'H3 量化', ['minimax_h3']), ref: 'a::minimax_h3', group: 'h3' as const, want: '量化版' },
    { ch: channel('a', 'H3', ['minimax_h3'], 'four-step'), ref: 'a::minimax_h3', group: 'h3' as const, want: '四步采样' },
    { ch: channel('a', 'Velmora API | H3', ['minimax_h3']), ref: 'a::minimax_h3', group: 'h3' as const, want: 'minimax_h3 · H3' },
    { ch: channel('a', 'x', ['seedance-2.0']), ref: 'a::seedance-2.0', group: 'seedance' as const, want: 'Seedance-2.0' },
    { ch: channel('a', 'x', ['grok-imagine-video']), ref: 'a::grok-imagine-video', group: 'grok' as const, want: 'Grok-imagine-video' },
    { ch: channel('a', 'veo-3', ['veo-3']), ref: 'a::veo-3', group: 'other' as const, want: 'veo-3' },
  ])('label of $ref in $group: $want', ({ ch, ref, group, want }) => expect(videoModelLabel(config([ch]), ref, group)).toBe(want));
});

describe('patches', () => {
  it('manga at 1080 → 768 and reference mode', () => {
    expect(h3VariantPatch('manga', '1080p')).toEqual({ h3Variant: 'manga', videoReferenceMode: 'reference', vquality: '768' });
    expect(h3VariantPatch('manga', '2K')).toEqual({ h3Variant: 'manga', videoReferenceMode: 'reference' });
    expect(h3VariantPatch('daily', '1080')).toEqual({ h3Variant: 'daily' });
  });

  it('a model change', () => {
    const cfg = config([channel('a', 'H3 量化', ['minimax_h3', 'seedance-2.0', 'veo-3'])]);
    expect(modelChangePatch('a::seedance-2.0', cfg)).toEqual({ model: 'a::seedance-2.0', videoReferenceMode: 'reference' });
    expect(modelChangePatch('a::veo-3', cfg)).toEqual({ model: 'a::veo-3' });
    expect(modelChangePatch('a::minimax_h3', cfg)).toEqual({ model: 'a::minimax_h3', vquality: '768', h3Variant: 'quantized', videoReferenceMode: 'reference' });
  });
});

describe('validateH3Inputs, rule by rule', () => {
  const base: H3Inputs = {
    isMiniMaxH3: true,
    isQuantizedH3: false,
    h3Variant: 'daily',
    h3ReferenceMode: 'reference',
    resolution: '768',
    seconds: '6',
    inputSummary: { textCount: 0, imageCount: 0, videoCount: 0, audioCount: 0 },
  };
  const counts = (imageCount: number, videoCount = 0, audioCount = 0) => ({ inputSummary: { textCount: 0, imageCount, videoCount, audioCount } });
  it.each([
    { name: '1 not H3', patch: { isMiniMaxH3: false, h3Variant: 'manga', h3ReferenceMode: 'first-last' }, want: '' },
    { name: '2 manga first-last', patch: { h3Variant: 'manga', h3ReferenceMode: 'first-last', ...counts(1) }, want: '漫剧特供使用多参考图；首尾帧请切换到日常全能版。' },
    { name: '3 four-step first-last', patch: { managedH3Profile: 'four-step', h3ReferenceMode: 'first-last', ...counts(1) }, want: '四步采样渠道使用多参考图，不支持独立首尾帧工作流。' },
    { name: '4 quantized, first-last and 5 images', patch: { isQuantizedH3: true, h3ReferenceMode: 'first-last', ...counts(5) }, want: '量化渠道使用多参考图，不支持独立首尾帧工作流。' },
    { name: '5 quantized with 5 images', patch: { isQuantizedH3: true, ...counts(5) }, want: '当前 MiniMax H3 渠道最多使用 4 张图片参考，请移除多余图片。' },
    { name: '5 standard with 10 images', patch: counts(10), want: '当前 MiniMax H3 渠道最多使用 9 张图片参考，请移除多余图片。' },
    { name: '6 four videos', patch: counts(0, 4), want: 'MiniMax H3 最多使用 3 个参考视频，请移除多余视频。' },
    { name: '7 four audios', patch: counts(0, 0, 4), want: 'MiniMax H3 最多使用 3 个参考音频，请移除多余音频。' },
    { name: '8 first-last with 3 images', patch: { h3ReferenceMode: 'first-last', ...counts(3) }, want: '首帧/首尾帧模式需要 1 张或 2 张图片参考。' },
    { name: '9 four-step at 2k', patch: { managedH3Profile: 'four-step', resolution: '2k' }, want: '四步采样渠道最高支持 1080P。' },
    { name: '10 quantized at 4K', patch: { isQuantizedH3: true, resolution: '4K' }, want: '量化渠道最高支持 768P。' },
    { name: '11 quantized 15 s', patch: { isQuantizedH3: true, seconds: '15' }, want: '量化版最长支持 10 秒。' },
    { name: '12 quantized with audio', patch: { isQuantizedH3: true, ...counts(1, 0, 1) }, want: '量化版不支持视频或音频参考，请仅保留图片参考。' },
    { name: '13 fine', patch: { h3ReferenceMode: 'first-last', ...counts(2) }, want: '' },
  ])('$name', ({ patch, want }) => expect(validateH3Inputs({ ...base, ...patch })).toBe(want));
});
