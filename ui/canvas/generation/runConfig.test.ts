import { afterEach, describe, expect, it } from 'vitest';

import { i18n, t } from '../../app/i18n';
import { defaultAiConfig } from '../../ai/defaults';
import type { AiConfig } from '../../ai/types';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { checkH3VideoConstraints, clampImageCount, describeCameraAngle, isCancellation, resolveNodeConfig, type H3Check } from './runConfig';

const node = (metadata: NodeMetadata): CanvasNode => ({ id: 'n', type: 'config', title: '', position: { x: 0, y: 0 }, width: 340, height: 240, metadata });

function config(patch: Partial<AiConfig> = {}, profile?: 'quantized'): AiConfig {
  const base = defaultAiConfig();
  const channel = {
    ...base.channels[0],
    apiKeys: ['k'],
    apiKey: 'k',
    models: [
      ...base.channels[0].models,
      { name: 'minimax_h3', capability: 'video' as const },
      { name: 'seedance-2.0', capability: 'video' as const },
      { name: 'seedance-2.5-vip', capability: 'video' as const },
      { name: 'flux-pro', capability: 'image' as const },
    ],
    ...(profile ? { managedVideoProfile: profile } : {}),
  };
  return { ...base, channels: [channel], ...patch };
}

describe('the effective configuration of a run', () => {
  it.each([
    { name: 'a node model that serves the mode wins', cfg: config(), meta: { model: 'default::flux-pro' }, mode: 'image', want: { model: 'default::flux-pro' } },
    { name: 'a node model of another kind falls back to the mode’s model', cfg: config(), meta: { model: 'default::gpt-5.5' }, mode: 'image', want: { model: 'default::gpt-image-2' } },
    { name: 'Seedance 2.0 gets 10 s and 720', cfg: config({ videoModel: 'default::seedance-2.0' }), meta: { seconds: '6', vquality: '1080' }, mode: 'video', want: { videoSeconds: '10', vquality: '720' } },
    { name: 'Seedance 2.0 keeps 15 s when asked', cfg: config({ videoModel: 'default::seedance-2.0' }), meta: { seconds: '15' }, mode: 'video', want: { videoSeconds: '15' } },
    { name: 'Seedance 2.5 VIP always runs 30 s', cfg: config(), meta: { model: 'default::seedance-2.5-vip', seconds: '4' }, mode: 'video', want: { videoSeconds: '30', vquality: '720' } },
    { name: 'a quantized channel runs 10 s', cfg: config({}, 'quantized'), meta: { model: 'default::minimax_h3', seconds: '30', vquality: '1080' }, mode: 'video', want: { videoSeconds: '10', vquality: '1080' } },
    { name: 'seconds fall back node → config → default outside video', cfg: config({ videoSeconds: '' }), meta: { seconds: '' }, mode: 'image', want: { videoSeconds: '6' } },
    { name: 'an empty node background still counts', cfg: config({ background: 'transparent' }), meta: { background: '' }, mode: 'image', want: { background: '' } },
    { name: 'a missing node background takes the config’s', cfg: config({ background: 'transparent' }), meta: {}, mode: 'image', want: { background: 'transparent' } },
    { name: 'image count: node, else the canvas count', cfg: config({ canvasImageCount: '4', count: '2' }), meta: {}, mode: 'image', want: { count: '4' } },
    { name: 'image count from the node as text', cfg: config({ canvasImageCount: '4' }), meta: { count: 7 }, mode: 'image', want: { count: '7' } },
    { name: 'outside image mode the plain count', cfg: config({ canvasImageCount: '4', count: '2' }), meta: {}, mode: 'text', want: { count: '2' } },
    {
      name: 'settings chain node → config → default, empty passed over',
      cfg: config({ quality: '', audioVoice: 'nova', reasoningEffort: 'high' }),
      meta: { quality: '', audioVoice: '', reasoningEffort: 'low', generateAudio: 'false', watermark: '' },
      mode: 'audio',
      want: { quality: 'auto', audioVoice: 'nova', reasoningEffort: 'low', videoGenerateAudio: 'false', videoWatermark: 'false' },
    },
  ] as const)('$name', ({ cfg, meta, mode, want }) => {
    expect(resolveNodeConfig(cfg, node(meta as NodeMetadata), mode)).toMatchObject(want);
  });

  it.each([
    [4, 4],
    ['0', 1],
    ['abc', 1],
    [-3.7, 3],
    [99, 15],
    ['', 1],
    [undefined, 1],
    ['2.9', 2],
  ])('clampImageCount(%j) = %i', (value, want) => {
    expect(clampImageCount(value)).toBe(want);
  });
});

const h3 = (patch: Partial<H3Check>): H3Check => ({
  isH3Video: true,
  isFirstLast: false,
  variant: 'daily',
  profile: 'standard',
  resolution: '1080',
  seconds: '6',
  imageCount: 1,
  videoCount: 0,
  audioCount: 0,
  ...patch,
});

describe('the MiniMax H3 checks', () => {
  it.each([
    { name: 'not H3: anything goes', c: h3({ isH3Video: false, imageCount: 40 }), want: '' },
    { name: 'within limits', c: h3({}), want: '' },
    { name: '1: ten images', c: h3({ imageCount: 10 }), want: '当前 MiniMax H3 渠道最多支持 9 张图片参考。' },
    { name: '1: five images on the quantized variant', c: h3({ variant: 'quantized', imageCount: 5 }), want: '当前 MiniMax H3 渠道最多支持 4 张图片参考。' },
    { name: '2: four videos', c: h3({ videoCount: 4, audioCount: 4 }), want: 'MiniMax H3 最多支持 3 个参考视频。' },
    { name: '3: four audios', c: h3({ audioCount: 4 }), want: 'MiniMax H3 最多支持 3 个参考音频。' },
    { name: '4: manga with first-last', c: h3({ variant: 'manga', isFirstLast: true, imageCount: 3 }), want: 'MiniMax H3 漫剧特供使用多参考图，请切换为“参考图”模式。' },
    { name: '5: four-step with first-last', c: h3({ profile: 'four-step', isFirstLast: true }), want: 'MiniMax H3 四步采样渠道使用多参考图，请切换为“参考图”模式。' },
    { name: '6: quantized with first-last', c: h3({ variant: 'quantized', isFirstLast: true, resolution: '4K' }), want: 'MiniMax H3 量化渠道使用多参考图，请切换为“参考图”模式。' },
    { name: '7: first-last with three images', c: h3({ isFirstLast: true, imageCount: 3 }), want: 'MiniMax H3 首帧/首尾帧模式需要 1 张或 2 张图片。' },
    { name: '7: first-last with no image', c: h3({ isFirstLast: true, imageCount: 0 }), want: 'MiniMax H3 首帧/首尾帧模式需要 1 张或 2 张图片。' },
    { name: '8: four-step at 2k', c: h3({ profile: 'four-step', resolution: '2k' }), want: 'MiniMax H3 四步采样渠道最高支持 1080P。' },
    { name: '9: quantized at 4K', c: h3({ variant: 'quantized', resolution: '4K', seconds: '30' }), want: 'MiniMax H3 量化渠道最高支持 768P。' },
    { name: '10: quantized for 15 s', c: h3({ variant: 'quantized', seconds: '15', videoCount: 1 }), want: 'MiniMax H3 量化版最长支持 10 秒。' },
    { name: '11: quantized with a reference audio', c: h3({ variant: 'quantized', audioCount: 1 }), want: 'MiniMax H3 量化版不支持视频或音频参考。' },
  ])('$name', ({ c, want }) => {
    expect(checkH3VideoConstraints(c)).toBe(want);
  });
});

describe('recognising a cancelled run', () => {
  const start = i18n.language;
  afterEach(async () => {
    await i18n.changeLanguage(start);
  });

  it('knows a cancel by the run’s own signal even after the language changed', async () => {
    await i18n.changeLanguage('en-US');
    const worded = new Error(t('common.requestCanceled'));
    await i18n.changeLanguage('zh-CN');
    const aborted = new AbortController();
    aborted.abort();
    expect(isCancellation(worded, aborted.signal)).toBe(true);
    // Without the signal the old wording is not recognised: the signal is what counts.
    expect(isCancellation(worded, new AbortController().signal)).toBe(false);
    expect(isCancellation(new Error('upstream 500'), aborted.signal)).toBe(true);
    expect(isCancellation(Object.assign(new Error('x'), { name: 'AbortError' }))).toBe(true);
    expect(isCancellation(new Error('upstream 500'), new AbortController().signal)).toBe(false);
  });

  it('describes a camera angle in the current language', async () => {
    await i18n.changeLanguage('en-US');
    expect(describeCameraAngle({ horizontalAngle: -30, pitchAngle: 15, cameraDistance: 1.25, wideAngle: true })).toBe(
      'AI multi-angle: rotated 30 degrees left, 15-degree top-down view, camera distance 1.3, Wide lens',
    );
    await i18n.changeLanguage('zh-CN');
    expect(describeCameraAngle({ horizontalAngle: 0, pitchAngle: -10, cameraDistance: 2, wideAngle: false })).toBe('AI 多角度：正面视角，仰视 10 度，镜头距离 2.0，标准镜头');
  });
});
