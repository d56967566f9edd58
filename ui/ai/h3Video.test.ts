import { describe, expect, it } from 'vitest';
import { configWith, channel } from '../../tests/unit/ai-fixtures';
import { buildH3Prompt, h3FrameSize, h3PromptMode, planH3Request, type H3PromptInput } from './h3Video';
import type { ReferenceImage, VideoRequestOptions } from './requestTypes';
import type { VideoProfile } from './types';
import { videoResolutionFor, videoSecondsFor } from './videoSettings';

const image = (n: number): ReferenceImage => ({ id: `i${n}`, name: `i${n}.png`, type: 'image/png', dataUrl: 'data:image/png;base64,AA' });
const images = (n: number) => Array.from({ length: n }, (_, i) => image(i + 1));
const audio = { url: 'https://x/a.mp3', type: 'audio/mpeg' };

function plan(profile: VideoProfile, refs: number, options: VideoRequestOptions, vquality: string, size: string, seconds: string, h3Variant = 'daily') {
  const ref = 'h3::minimax_h3';
  const config = configWith([channel({ id: 'h3', baseUrl: 'https://h3.invalid', models: ['minimax_h3'], profile })], {
    model: ref,
    vquality,
    size,
    videoSeconds: seconds,
    h3Variant,
  });
  try {
    const p = planH3Request(config, images(refs), options, videoSecondsFor(config, ref), videoResolutionFor(config, ref));
    return [p.workflow, p.frameSize, p.seconds, p.images.length];
  } catch (error) {
    return (error as Error).message;
  }
}

describe('MiniMax H3 requests', () => {
  const first = { firstImage: image(90) };
  const both = { firstImage: image(90), lastImage: image(91) };
  it.each([
    // profile, refs, options, vquality, size, seconds → [workflow, frame size, seconds, images] or the fixed text
    ['standard', 1, {}, '1080', '9:16', '6', 'daily', ['multi-reference', '1088x1920', 6, 1]],
    ['standard', 0, {}, '1080', '9:16', '6', 'daily', ['text-to-video', '1088x1920', 6, 0]],
    ['standard', 0, {}, '2k', '16:9', '6', 'daily', ['cf-multi-reference', '2K', 6, 0]],
    ['quantized', 0, {}, '2k', '16:9', '6', 'daily', 'MiniMax H3 量化渠道最高支持 768P，不支持 2K/4K。'],
    ['standard', 3, both, '720', '1:1', '6', 'daily', ['fl2v', '1024x1024', 6, 2]],
    ['standard', 0, first, '4k', '1:1', '6', 'daily', ['cf-fl2v', '4K', 6, 1]],
    ['standard', 0, { lastImage: image(91) }, '720', '1:1', '6', 'daily', 'MiniMax H3 尾帧不能单独使用，请同时提供首帧。'],
    ['quantized', 5, {}, '480', '16:9', '6', 'daily', '当前 MiniMax H3 渠道最多支持 4 张图片参考。'],
    ['standard', 10, {}, '720', '16:9', '6', 'daily', '当前 MiniMax H3 渠道最多支持 9 张图片参考。'],
    ['standard', 0, {}, '720', '16:9', '20', 'daily', ['text-to-video', '1376x768', 15, 0]],
    ['quantized', 2, {}, '480', '3:4', '12', 'daily', 'MiniMax H3 量化版最长支持 10 秒。'],
    ['quantized', 2, {}, '480', '3:4', '10', 'daily', ['lh-multi-reference', '576x736', 10, 2]],
    ['quantized', 0, { referenceAudios: [audio] }, '480', '3:4', '6', 'daily', 'MiniMax H3 量化版不支持视频或音频参考。'],
    ['four-step', 0, {}, '2k', '16:9', '6', 'daily', 'MiniMax H3 四步采样渠道最高支持 1080P，不支持 2K/4K。'],
    ['four-step', 1, {}, '1080', '21:9', '6', 'daily', ['multi-reference-4', '2208x960', 6, 1]],
    ['four-step', 0, first, '720', '16:9', '6', 'daily', '当前 MiniMax H3 渠道不支持独立首帧/首尾帧工作流，请改用参考图模式。'],
    ['manga', 0, {}, '2k', '16:9', '6', 'daily', ['cf-mj', '2K', 6, 0]],
    ['standard', 0, {}, '720', '4:3', '6', 'manga', ['mj', '1184x896', 6, 0]],
    ['quantized', 0, {}, '480', '4:3', '6', 'manga', ['lh-multi-reference', '736x576', 6, 0]],
    ['standard', 0, { referenceVideos: [audio, audio, audio, audio] }, '720', '16:9', '6', 'daily', 'MiniMax H3 最多支持 3 个参考视频。'],
    ['standard', 0, { referenceAudios: [audio, audio, audio, audio] }, '720', '16:9', '6', 'daily', 'MiniMax H3 最多支持 3 个参考音频。'],
    ['enhanced', 0, { referenceAudios: [audio] }, 'low', '2:3', '6', 'daily', ['multi-reference', '544x800', 6, 0]],
  ] as const)('%s, %i refs, %j, %s, %s, %ss', (profile, refs, options, vquality, size, seconds, variant, expected) => {
    expect(plan(profile, refs, options as VideoRequestOptions, vquality, size, seconds, variant)).toEqual(expected);
  });

  it('checks the limits in order: a surplus of images is named before a lone last frame', () => {
    expect(plan('standard', 12, { lastImage: image(1) }, '720', '16:9', '6')).toBe('当前 MiniMax H3 渠道最多支持 9 张图片参考。');
    expect(plan('quantized', 0, { firstImage: image(1) }, '2k', '16:9', '20')).toBe('当前 MiniMax H3 渠道不支持独立首帧/首尾帧工作流，请改用参考图模式。');
  });

  it.each([
    ['2k', '', '16:9', '2K'],
    ['720p', '4k', '16:9', '4K'],
    ['480p', '', '9:16', '480x864'],
    ['768p', '', '3:2', '1248x832'],
    ['999p', '', '2:3', '832x1248'],
    ['1000p', '', '3:4', '1248x1664'],
    ['', '', '5:7', '1376x768'],
    ['1080p', '', '7:3', '1920x1088'],
  ])('frame size for resolution %j, size %j, aspect %s is %s', (resolution, size, aspect, frame) => expect(h3FrameSize(size, resolution, aspect)).toBe(frame));

  const input = (fields: Partial<H3PromptInput>): H3PromptInput => ({
    prompt: 'a cat jumps',
    durationSeconds: 6,
    imageCount: 0,
    hasFirstFrame: false,
    hasLastFrame: false,
    videoCount: 0,
    audioCount: 0,
    ...fields,
  });
  const core = (shot: string) => `integrated_multimodal_description: ${shot}\n\noverall_soundscape: N/A\n\nnon_diegetic_music: N/A`;

  it.each([
    ['T2VA', input({ prompt: '' }), core('[Shot 1] Create a coherent video that follows the requested action.')],
    ['I2VA', input({ hasFirstFrame: true }), `For the target video, at 0.00 seconds into the target video, <Picture 1> (from [Shot 1]) is fully referenced.\n\n${core('[Shot 1] a cat jumps')}`],
    [
      'FL2VA',
      input({ hasFirstFrame: true, hasLastFrame: true, durationSeconds: 7.5, prompt: '[Shot 2] run' }),
      `How the reference pictures align with the target video -- Picture 1 (from Shot 1) aligns with the 0.00-second mark of the target video; Picture 2 (from Shot 1) aligns with the 7.50-second mark of the target video.\n\n${core('[Shot 2] run')}`,
    ],
    ['L2VA', input({ hasLastFrame: true, durationSeconds: -2 }), `How the reference pictures align with the target video -- <Picture 1> (from [Shot 1]) aligns with the 0.00-second mark of the target video.\n\n${core('[Shot 1] a cat jumps')}`],
    [
      'Ref2VA',
      input({ imageCount: 1, audioCount: 1 }),
      [
        'subject_definitions:\n<Picture 1> is image reference 1, used to preserve the requested visual content and composition.\n<Audio 1> is reference audio 1, used to guide the requested audio relationship.',
        "summary:\n[reference generation] The target video follows the supplied reference assets while preserving the user's requested subject, action, timing, and visual continuity.",
        'retention_analysis:\n<Picture 1>: reference - preserve the visual identity and relevant composition from the supplied image.\n<Audio 1>: reference - use only the requested audio characteristics.',
        'detailed_description:\n[Shot 1] a cat jumps',
        'overall_soundscape: N/A',
        'non_diegetic_music: N/A',
      ].join('\n\n'),
    ],
  ])('builds the %s prompt', (mode, given, text) => {
    expect(h3PromptMode(given)).toBe(mode);
    expect(buildH3Prompt(given)).toBe(text);
  });

  it('sends a prompt that already has the three sections unchanged', () => {
    const prompt = '  Integrated_Multimodal_Description: x\n  overall_soundscape: rain\nnon_diegetic_music: none';
    expect(buildH3Prompt(input({ prompt, imageCount: 2 }))).toBe(prompt);
  });
});
