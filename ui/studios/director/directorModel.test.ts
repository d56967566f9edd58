import { describe, expect, it } from 'vitest';

import { readyConfig } from '../../canvas/generation/runTestKit';
import { buildShotPrompt, directorRequest, directorVideoSize, newDirectorShot, type DirectorFrame, type DirectorShot } from './directorModel';

const continuity = '保持首帧到尾帧主体、颜色、材质和构图连续，不新增文字、人物、产品或无关场景。';
const shot = (patch: Partial<DirectorShot>): DirectorShot => ({ ...newDirectorShot(1), ...patch });

describe('buildShotPrompt', () => {
  it.each<[string, Partial<DirectorShot>, string[]]>([
    [
      'a new shot with only its shot size changed',
      { shotType: '特写' },
      ['场景：保持场景连贯', '景别：特写，时长约 5 秒。', '画面：突出主体和环境关系', '动作：自然、连续的主体动作', '镜头运动：缓慢推进。', continuity],
    ],
    [
      'every field filled',
      { scene: '雨夜街口', shotType: '全景', duration: '8', camera: '横移', visual: '霓虹倒影', action: '女孩撑伞走过', dialogue: '等等我', sound: '雨声', prompt: '胶片质感' },
      ['场景：雨夜街口', '景别：全景，时长约 8 秒。', '画面：霓虹倒影', '动作：女孩撑伞走过', '镜头运动：横移。', '对白：等等我。', '声音：雨声。', '胶片质感', continuity],
    ],
    [
      'empty shot type, duration and camera',
      { shotType: '', duration: '', camera: '' },
      ['场景：保持场景连贯', '景别：，时长约  秒。', '画面：突出主体和环境关系', '动作：自然、连续的主体动作', '镜头运动：。', continuity],
    ],
  ])('%s', (_name, patch, lines) => {
    expect(buildShotPrompt(shot(patch)).split('\n')).toEqual(lines);
  });
});

const frame = (id: string): DirectorFrame => ({ id, name: `${id}.png`, type: 'image/png', dataUrl: `blob:${id}`, storageKey: `image:${id}` });

describe('the request of a shot', () => {
  it.each<[string, Partial<DirectorShot>, string[], string | undefined, string | undefined]>([
    ['a first frame alone', { firstFrame: frame('a') }, ['a'], 'a', undefined],
    ['both frames, first first', { firstFrame: frame('a'), lastFrame: frame('b') }, ['a', 'b'], 'a', 'b'],
    ['no frames', {}, [], undefined, undefined],
  ])('%s', (_name, patch, refs, first, last) => {
    const request = directorRequest(readyConfig(), shot(patch), 'default::video-model');
    expect(request.references.map((r) => r.id)).toEqual(refs);
    expect(request.options.firstImage?.id).toBe(first);
    expect(request.options.lastImage?.id).toBe(last);
  });

  it('sends the run model and the global duration, only a square size changed', () => {
    const request = directorRequest(readyConfig({ size: '1:1', videoSeconds: '10', quality: 'high' }), shot({ duration: '3' }), 'ch::veo');
    expect(request.config).toMatchObject({ model: 'ch::veo', videoModel: 'ch::veo', size: '16:9', videoSeconds: '10', quality: 'high' });
  });

  it.each([
    ['1:1', '16:9'],
    ['16:9', '16:9'],
    ['9:16', '9:16'],
    ['1280x720', '1280x720'],
  ])('size %s is sent as %s', (size, sent) => {
    expect(directorVideoSize(size)).toBe(sent);
  });
});
