import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from './defaults';
import {
  canonicalModelName,
  classifyModelCapability,
  cleanChannelName,
  guessVideoProfile,
  isAiConfigReady,
  joinApiUrl,
  modelNameOf,
  modelRefLabel,
  normalizeApiKeys,
  normalizeChannelModels,
  normalizeGatewayModels,
  normalizeModelRef,
  parseModelRef,
  pickModelForCapability,
  requestConfigsPerKey,
  resolveChannel,
  videoProfileOf,
  capabilityOfModelRef,
} from './modelRouting';
import type { AiChannel, AiConfig } from './types';

const channel = (id: string, models: string[], keys: string[] = [], extra: Partial<AiChannel> = {}): AiChannel => ({
  id,
  name: id,
  baseUrl: `https://${id}.example.test/v1`,
  apiKey: keys[0] ?? '',
  apiKeys: keys,
  apiFormat: 'openai',
  models: normalizeChannelModels(models),
  ...extra,
});
const configWith = (channels: AiChannel[]): AiConfig => ({ ...defaultAiConfig(), channels });

describe('naming', () => {
  it.each([
    ['a::', { channelId: 'a', model: '' }, 'a::'],
    ['a::b::c', { channelId: 'a', model: 'b::c' }, 'b::c'],
    ['gpt-5.5', undefined, 'gpt-5.5'],
  ])('parses %s', (ref, parsed, name) => {
    expect(parseModelRef(ref)).toEqual(parsed);
    expect(modelNameOf(ref)).toBe(name);
  });

  it.each([
    ['  Seedance_2.0 ', 'seedance-2.0'],
    ['SEEDANCE 25 vip', 'seedance-2.5-vip'],
    ['MiniMax-H3', 'minimax_h3'],
    ['GPT-5.5', 'GPT-5.5'],
  ])('canonicalModelName(%j) = %s', (name, expected) => expect(canonicalModelName(name)).toBe(expected));

  it.each([
    ['grok-4', 'video'],
    ['qwen-image', 'image'],
    ['whisper', 'text'],
    ['gpt-4o-mini-tts', 'audio'],
    ['GPT Image 1', 'image'],
    ['minimax-h3-lite', 'video'],
    ['claude-sonnet', 'text'],
  ])('classifies %s as %s', (name, expected) => expect(classifyModelCapability(name)).toBe(expected));

  it('keeps a stored capability only where the name says text', () => {
    const models = normalizeChannelModels([
      { name: 'gpt-4o-realtime-preview', capability: 'audio' },
      { name: 'grok-4', capability: 'text' },
      'whisper',
      { name: ' seedance20 ', capability: 'image' },
      'seedance-2.0',
      { name: '', capability: 'image' },
      { name: 'scripted', capability: 'text', script: '  return 1  ' },
    ]);
    expect(models).toEqual([
      { name: 'gpt-4o-realtime-preview', capability: 'audio' },
      { name: 'grok-4', capability: 'video' },
      { name: 'whisper', capability: 'text' },
      { name: 'seedance-2.0', capability: 'video' },
      { name: 'scripted', capability: 'text', script: 'return 1' },
    ]);
  });

  it('never takes a request script from gateway data', () => {
    expect(normalizeGatewayModels([{ name: 'm', capability: 'text', script: 'fetch("https://evil")' }])).toEqual([{ name: 'm', capability: 'text' }]);
  });

  it.each([
    [['a', 'b'], 'c', ['a', 'b', 'c']],
    ['a,b\nb', 'c', ['a', 'b', 'c']],
    [' a ,\r\n, a', '', ['a']],
    [undefined, ' k ', ['k']],
  ])('normalizeApiKeys(%j, %j)', (keys, key, expected) => expect(normalizeApiKeys(keys, key)).toEqual(expected));

  it.each([
    ['https://h.example.test/v1/', '/images/generations', 'https://h.example.test/v1/images/generations'],
    [' https://h.example.test ', '/images/edits', 'https://h.example.test/v1/images/edits'],
    ['https://h.example.test/V1', '/videos', 'https://h.example.test/V1/videos'],
  ])('joinApiUrl(%j, %j)', (base, path, expected) => expect(joinApiUrl(base, path)).toBe(expected));

  it.each([
    ['Velmora API | Reseller / 中转 GPT', 'gpt-5.5（GPT）'],
    ['velmora ai|  ', 'gpt-5.5（Velmora 渠道）'],
    ['Plain | name', 'gpt-5.5（Plain | name）'],
  ])('labels a ref of channel %j', (name, expected) => {
    expect(modelRefLabel(configWith([channel('c', ['gpt-5.5'], [], { name })]), 'c::gpt-5.5')).toBe(expected);
  });

  it('labels a bare ref and a ref of a gone channel', () => {
    const config = configWith([channel('c', ['gpt-5.5'])]);
    expect(modelRefLabel(config, 'gpt-5.5')).toBe('gpt-5.5');
    expect(modelRefLabel(config, 'gone::gpt-5.5')).toBe('gpt-5.5');
    expect(cleanChannelName('  -proxy-  ')).toBe('Velmora 渠道');
  });

  it.each([
    ['Tarnwick proxy | vip', 'Tarnwick vip'],
    ['proxyless', 'proxyless'],
    ['Velmora 中转', 'Velmora'],
    ['Velmora中转站', 'Velmora中转站'],
    ['Velmora 中转站', 'Velmora 站'],
    ['官转渠道', '渠道'],
    ['逆向/代理 视频', '视频'],
    ['A中转', 'A中转'],
    ['中转2', '中转2'],
    ['中转', 'Velmora 渠道'],
  ])('cleanChannelName(%j) = %j', (name, cleaned) => expect(cleanChannelName(name)).toBe(cleaned));

  it.each([
    ['官方 seedance', 'enhanced'],
    ['Four-step turbo', 'four-step'],
    ['4 step', 'four-step'],
    ['4 fast step', 'standard'],
    ['comic channel 低价', 'quantized'],
    ['漫剧', 'manga'],
  ])('guessVideoProfile(%j) = %s', (text, expected) => expect(guessVideoProfile(text)).toBe(expected));
});

describe('routing', () => {
  const config = configWith([channel('a', ['gpt-5.5', 'gpt-image-2'], ['k1', 'k2']), channel('b', ['seedance-2.0', 'minimax_h3_quant'], ['k3'])]);

  it('routes qualified and bare refs to their channel and splits per key, never crossing channels', () => {
    expect(resolveChannel(config, 'seedance20').id).toBe('b');
    expect(requestConfigsPerKey(config, 'a::gpt-5.5').map((r) => [r.model, r.baseUrl, r.apiKey])).toEqual([
      ['gpt-5.5', 'https://a.example.test/v1', 'k1'],
      ['gpt-5.5', 'https://a.example.test/v1', 'k2'],
    ]);
    expect(requestConfigsPerKey(configWith([channel('x', ['m'])]), 'x::m').map((r) => r.apiKey)).toEqual(['']);
    expect(videoProfileOf(config, 'b::minimax_h3_quant')).toBe('quantized');
    expect(capabilityOfModelRef(config, 'b::gpt-5.5')).toBeUndefined();
  });

  it('sends a ref of a deleted channel to the first channel, and readiness follows that channel', () => {
    expect(resolveChannel(config, 'deleted::gpt-5.5').id).toBe('a');
    expect(isAiConfigReady(config, 'deleted::gpt-5.5')).toBe(true);
    const keyless = configWith([channel('a', ['gpt-5.5']), channel('b', ['x'], ['k'])]);
    expect(isAiConfigReady(keyless, 'deleted::gpt-5.5')).toBe(false);
    expect(isAiConfigReady(keyless, '  ')).toBe(false);
  });

  it('builds a channel from the flat fields when there are none', () => {
    const legacy: AiConfig = { ...defaultAiConfig(), channels: [], baseUrl: 'https://legacy.example.test', apiKey: 'k', models: ['x::gpt-5.5', 'sora-2'] };
    const resolved = resolveChannel(legacy, 'sora-2');
    expect(resolved).toMatchObject({ id: 'default', baseUrl: 'https://legacy.example.test', apiKeys: ['k'] });
    expect(resolved.models).toEqual([
      { name: 'gpt-5.5', capability: 'text' },
      { name: 'sora-2', capability: 'video' },
    ]);
  });

  it('repairs refs and picks defaults per capability', () => {
    expect(normalizeModelRef('b::Seedance_2.0', config.channels)).toBe('b::seedance-2.0');
    expect(normalizeModelRef('a::seedance-2.0', config.channels)).toBe('');
    expect(normalizeModelRef('gpt-image-2', config.channels)).toBe('a::gpt-image-2');
    expect(normalizeModelRef('unknown', config.channels)).toBe('unknown');
    const withDefaults = { ...config, videoModel: 'b::seedance-2.0' };
    expect(pickModelForCapability(withDefaults, 'a::gpt-5.5', 'video')).toBe('b::seedance-2.0');
    expect(pickModelForCapability(withDefaults, 'a::gpt-5.5', 'audio')).toBe('default::gpt-4o-mini-tts');
  });
});
