import { describe, expect, it } from 'vitest';

import { testChannel } from '../../ai/testChannels';
import type { ModelCapability, VideoProfile } from '../../ai/types';
import { channelCapabilityLines, videoChannelFamily, videoChannelNotes } from './channelNotes';

const ch = (name: string, models: Array<string | [string, ModelCapability]>, profile?: VideoProfile) => testChannel('velmora-key-x', name, models, profile);

const h3Standard = ['清晰度：768p、1080p、2K、4K', '参考素材：可不传；图片最多 9 张、视频 3 个、音频 3 个；首帧/首尾帧支持 1-2 张图'];
const seedance = [
  'Seedance 2.0：720p，10 秒或 15 秒',
  'Seedance 2.5：720p、10 秒；VIP：720p、30 秒',
  '参考素材：支持具体模型已开放的参考图/首尾帧；不支持参考视频或参考音频',
];
const grok = ['清晰度：基础版 480p/720p；1.5 版 1080p', '参考素材：纯文本可生成；图生视频只支持 1 张首帧图，不支持尾帧、参考视频或参考音频'];
const mixedNote = '这是通用混合渠道，具体清晰度和参考素材规则以生成时选择的模型为准';

describe('videoChannelFamily', () => {
  const none = { h3: 0, seedance: 0, grok: 0 };
  it.each([
    ['Grok 视频', none, 'grok'],
    ['  SEEDANCE pro ', none, 'seedance'],
    ['SD 视频', none, 'seedance'],
    ['sd  Video 渠道', none, 'seedance'],
    ['sdvideo', none, 'seedance'],
    ['MiniMax 官方', none, 'h3'],
    ['h3 量化', none, 'h3'],
    // The name wins over the models it holds.
    ['grok h3', { h3: 2, seedance: 0, grok: 0 }, 'grok'],
    ['通用', { h3: 0, seedance: 3, grok: 0 }, 'seedance'],
    ['通用', { h3: 1, seedance: 1, grok: 0 }, 'mixed'],
    ['通用', none, 'mixed'],
  ])('%j with %j is %s', (name, counts, family) => expect(videoChannelFamily(name, counts)).toBe(family));
});

describe('videoChannelNotes', () => {
  it.each([
    ['h3, quantized', ch('H3 量化', ['minimax_h3'], 'quantized'), ['可用模型：minimax_h3', '清晰度与时长：仅 768p，最长 10 秒', '参考素材：图片可不传，最多 4 张；不支持参考视频、参考音频和独立首尾帧']],
    ['h3, manga', ch('MiniMax 漫剧', ['MiniMax-H3'], 'manga'), ['可用模型：MiniMax-H3', '清晰度：768p、2K、4K；超分任务会继续排队处理', '参考素材：图片最多 9 张、视频 3 个、音频 3 个；不支持首尾帧']],
    ['h3, four-step', ch('H3', ['minimax h3'], 'four-step'), ['可用模型：minimax h3', '清晰度：最高 1080p，不支持 2K/4K', '参考素材：可不传；图片最多 9 张、视频 3 个、音频 3 个；不支持独立首尾帧工作流']],
    ['h3, no profile', ch('MiniMax', ['minimax_h3_pro']), ['可用模型：minimax_h3_pro', ...h3Standard]],
    ['h3, enhanced', ch('MiniMax', ['minimax_h3'], 'enhanced'), ['可用模型：minimax_h3', ...h3Standard]],
    ['grok', ch('Grok', ['grok-imagine-video', 'seedance-2.0']), ['可用模型：grok-imagine-video', ...grok]],
    ['SD 视频 with Seedance only', ch('SD 视频', ['seedance-2.0', 'seedance-2.5']), ['可用模型：seedance-2.0、seedance-2.5', ...seedance]],
    // Gateways put vendor prefixes before the name: the family is found anywhere in it.
    ['a prefixed Seedance name', ch('通用', ['my-seedance-pro']), ['可用模型：my-seedance-pro', ...seedance]],
    ['a prefixed H3 name', ch('通用', ['vendor/MiniMax_H3']), ['可用模型：vendor/MiniMax_H3', ...h3Standard]],
    ['neutral name, H3 and Seedance', ch('通用渠道', ['minimax_h3', 'seedance-2.0']), ['后台视频模型：minimax_h3、seedance-2.0', mixedNote]],
    ['neutral name, other video', ch('通用渠道', ['kling-v2']), ['后台视频模型：kling-v2', mixedNote]],
    ['H3 name without H3 models', ch('H3 渠道', ['seedance-2.0']), ['配置异常：该 H3 渠道没有返回 MiniMax H3 模型，请检查密钥所属分组', ...h3Standard]],
    ['Grok name without Grok models', ch('Grok', ['kling']), ['配置异常：该 Grok 渠道没有返回 Grok 视频模型，请检查密钥所属分组', ...grok]],
    ['SD name without Seedance models', ch('SD video', ['kling']), ['配置异常：该 SD 视频渠道没有返回 Seedance 模型，请检查密钥所属分组', ...seedance]],
  ])('%s', (_, channel, lines) => expect(videoChannelNotes(channel)).toEqual(lines));
});

describe('channelCapabilityLines', () => {
  it.each([
    ['no models', ch('a', []), ['配置异常：后台没有给这把密钥返回可用模型，请检查密钥所属分组后刷新']],
    [
      'image, text and audio in that order',
      ch('a', [['gpt-4o-mini-tts', 'audio'], ['gpt-5.5', 'text'], ['gpt-image-2', 'image'], ['gpt-image-1', 'image']]),
      ['图片模型：gpt-image-2、gpt-image-1', '文本模型：gpt-5.5', '音频模型：gpt-4o-mini-tts'],
    ],
    ['only text', ch('a', [['gpt-5.5', 'text']]), ['文本模型：gpt-5.5']],
    ['any video model gives the video notes', ch('SD 视频', [['gpt-image-2', 'image'], 'seedance-2.0']), ['可用模型：seedance-2.0', ...seedance]],
  ])('%s', (_, channel, lines) => expect(channelCapabilityLines(channel)).toEqual(lines));
});
