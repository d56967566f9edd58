import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import { testChannel } from '../../ai/testChannels';
import type { AiConfig } from '../../ai/types';
import { clampStudioVideoSeconds, prepareVideoRequest, studioVideoConfig } from './videoRules';

const config = (over: Partial<AiConfig> = {}): AiConfig => ({
  ...defaultAiConfig(),
  channels: [testChannel('ch', 'Studio', ['seedance-2.0']), testChannel('q', 'Economy 量化', ['seedance-2.0'], 'quantized')],
  ...over,
});

describe('video seconds', () => {
  it.each([
    ['-1', '-1'],
    [' -1 ', '-1'],
    ['0', '6'],
    ['', '6'],
    ['abc', '6'],
    ['25', '20'],
    ['2.7', '2'],
    ['0.4', '1'],
    ['-3', '1'],
  ])('%j becomes %j', (given, sent) => {
    expect(clampStudioVideoSeconds(given)).toBe(sent);
    expect(studioVideoConfig(config({ videoSeconds: given }), 'ch::seedance-2.0').videoSeconds).toBe(sent);
  });

  it.each(['-1', '3', '25', ''])('a quantized channel always sends 10 (given %j)', (given) => {
    expect(studioVideoConfig(config({ videoSeconds: given }), 'q::seedance-2.0').videoSeconds).toBe('10');
  });
});

describe('video request configuration', () => {
  it.each([
    ['16:9', '1280x720'],
    ['1:1', '1280x720'],
    ['9:16', '720x1280'],
    ['auto', 'auto'],
    ['720x1280', '720x1280'],
    ['', '1280x720'],
  ])('size %j is sent as %j', (size, sent) => {
    expect(studioVideoConfig(config({ size }), 'ch::seedance-2.0').size).toBe(sent);
  });

  it('sets both model fields to the run model and reads the flags with their defaults', () => {
    const sent = studioVideoConfig(config({ vquality: '1080p', videoGenerateAudio: '', videoWatermark: 'yes' }), 'ch::seedance-2.0');
    expect(sent).toMatchObject({ model: 'ch::seedance-2.0', videoModel: 'ch::seedance-2.0', vquality: '1080', videoGenerateAudio: 'true', videoWatermark: 'false' });
  });

  it('refuses an empty prompt and a model without a ready channel', () => {
    expect(prepareVideoRequest('  ', config({ videoModel: 'ch::seedance-2.0' }))).toEqual({ ok: false, reason: 'prompt' });
    expect(prepareVideoRequest('a cat', config({ videoModel: 'ch::seedance-2.0', channels: [{ ...testChannel('ch', 'S', ['seedance-2.0']), apiKeys: [] }] }))).toEqual({
      ok: false,
      reason: 'config',
    });
    const ready = prepareVideoRequest('  a cat  ', config({ videoModel: 'ch::seedance-2.0' }));
    expect(ready).toMatchObject({ ok: true, prompt: 'a cat', model: 'ch::seedance-2.0' });
  });
});
