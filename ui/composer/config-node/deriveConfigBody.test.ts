import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import { h3VariantPatch, modelChangePatch } from '../../ai/settingsPatches';
import { testChannel } from '../../ai/testChannels';
import type { AiConfig, VideoProfile } from '../../ai/types';
import type { InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { newConfigNodeMetadata } from '../../canvas/configNodeExtras';
import { deriveConfigBody, mediaInputsMessage, seedanceFirstLastMessage } from './deriveConfigBody';

const models: Array<[string, 'video' | 'text' | 'image' | 'audio']> = [
  ['gpt-image-2', 'image'],
  ['gpt-5.5', 'text'],
  ['gpt-4o-mini-tts', 'audio'],
  ['seedance-2.0', 'video'],
  ['minimax_h3', 'video'],
  ['minimax_h3_lite', 'video'],
  ['grok-imagine-video', 'video'],
];

function config(profile?: VideoProfile): AiConfig {
  return {
    ...defaultAiConfig(),
    channels: [testChannel('a', 'Main', models, profile)],
    imageModel: 'a::gpt-image-2',
    textModel: 'a::gpt-5.5',
    videoModel: 'a::seedance-2.0',
    audioModel: 'a::gpt-4o-mini-tts',
  };
}

const node = (metadata: NodeMetadata): CanvasNode => ({ id: 'cfg', type: 'config', title: '', position: { x: 0, y: 0 }, width: 340, height: 240, metadata });
const inputs = (imageCount = 0, textCount = 0, videoCount = 0, audioCount = 0): InputSummary => ({ textCount, imageCount, videoCount, audioCount });

describe('the configuration node body', () => {
  it('a node without a mode whose model is a video model shows video; the text mode takes the text model', () => {
    const s = deriveConfigBody(node({ model: 'a::seedance-2.0' }), config(), inputs());
    expect(s.mode).toBe('video');
    const text = deriveConfigBody(node({ generationMode: 'text', model: 'a::seedance-2.0' }), config(), inputs());
    expect(text.settings.model).toBe('a::gpt-5.5');
  });

  it.each([
    { images: 3, message: '首帧/首尾帧模式需要 1 张或 2 张图片参考。', can: false },
    { images: 2, message: '', can: true },
  ])('H3 first-last with $images images', ({ images, message, can }) => {
    const s = deriveConfigBody(node({ generationMode: 'video', model: 'a::minimax_h3', videoReferenceMode: 'first-last', prompt: 'go' }), config(), inputs(images));
    expect(s.h3Message).toBe(message);
    expect(s.canGenerate).toBe(can);
  });

  it('a managed quantized channel: profile line, first-last disabled, 10 s whatever is stored; five images block', () => {
    const s = deriveConfigBody(node({ generationMode: 'video', model: 'a::minimax_h3', seconds: '6', prompt: 'go' }), config('quantized'), inputs(5));
    expect(s.managedProfile).toBe('quantized');
    expect(s.firstLastDisabled).toBe(true);
    expect(s.settings.videoSeconds).toBe('10');
    expect(s.blockingMessage).toBe('当前 MiniMax H3 渠道最多使用 4 张图片参考，请移除多余图片。');
    expect(s.canGenerate).toBe(false);
  });

  it('an H3 model quantized only by its name shows both variant buttons, neither selected', () => {
    const s = deriveConfigBody(node({ generationMode: 'video', model: 'a::minimax_h3_lite' }), config(), inputs());
    expect(s.managedProfile).toBeUndefined();
    expect(s.variant).toBe('quantized');
    expect(['daily', 'manga']).not.toContain(s.variant);
  });

  it('Seedance first-last with 1 image shows its message; several references clear it', () => {
    const base = { generationMode: 'video' as const, model: 'a::seedance-2.0', prompt: 'go' };
    expect(deriveConfigBody(node({ ...base, videoReferenceMode: 'first-last' }), config(), inputs(1)).blockingMessage).toBe(seedanceFirstLastMessage);
    expect(deriveConfigBody(node({ ...base, videoReferenceMode: 'reference' }), config(), inputs(1)).blockingMessage).toBe('');
  });

  it('a Grok video node with an audio input shows the media message and cannot run', () => {
    const s = deriveConfigBody(node({ generationMode: 'video', model: 'a::grok-imagine-video', prompt: 'go' }), config(), inputs(0, 0, 0, 1));
    expect(s.blockingMessage).toBe(mediaInputsMessage);
    expect(s.canGenerate).toBe(false);
  });

  it.each([
    { name: 'only an image input', summary: inputs(1), can: false },
    { name: 'a text input', summary: inputs(0, 1), can: true },
  ])('an audio node without a prompt and $name', ({ summary, can }) => {
    expect(deriveConfigBody(node({ generationMode: 'audio' }), config(), summary).canGenerate).toBe(can);
  });

  it('choosing manga at 1080 sets 768 and the reference mode', () => {
    const s = deriveConfigBody(node({ generationMode: 'video', model: 'a::minimax_h3', vquality: '1080', videoReferenceMode: 'first-last' }), config(), inputs());
    expect(h3VariantPatch('manga', s.settings.vquality)).toEqual({ h3Variant: 'manga', videoReferenceMode: 'reference', vquality: '768' });
  });

  it('without a prompt and inputs nothing runs; an input alone is enough outside audio', () => {
    expect(deriveConfigBody(node({ generationMode: 'image' }), config(), inputs()).canGenerate).toBe(false);
    expect(deriveConfigBody(node({ generationMode: 'image' }), config(), inputs(1)).canGenerate).toBe(true);
    expect(deriveConfigBody(node({ generationMode: 'image', composerContent: '   ' }), config(), inputs()).canGenerate).toBe(false);
  });

  it('an H3 model change resets resolution and variant', () => {
    expect(modelChangePatch('a::minimax_h3', config('manga'))).toMatchObject({ vquality: '768', h3Variant: 'manga' });
  });

  it('new configuration nodes take the image model, size and the clamped canvas count', () => {
    expect(newConfigNodeMetadata({ ...config(), size: '16:9', canvasImageCount: '40' })).toEqual({ model: 'a::gpt-image-2', size: '16:9', count: 15 });
    expect(newConfigNodeMetadata({ ...config(), imageModel: '', model: 'a::x', canvasImageCount: '', count: '2' })).toEqual({ model: 'a::x', size: '1:1', count: 2 });
  });
});
