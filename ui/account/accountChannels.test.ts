import { describe, expect, it } from 'vitest';

import { createAiConfigStore, type AiConfigPersisted, type PasswordVault } from '../ai/aiConfigStore';
import { createLocalEnvelopeStorage } from '../canvas-model/persist/localEnvelopeStorage';
import { MemoryStorage } from '../test-setup/memoryStorage';
import type { KeyModels } from './accountApi';
import { applyAccountChannels, buildAccountChannels, filterModelsByChannelName, hashKeyId } from './accountChannels';

const GATEWAY = 'https://127.0.0.1:9/v1';
const allModels = [
  { name: 'gpt-image-2', capability: 'image' as const },
  { name: 'gpt-5.5', capability: 'text' as const },
  { name: 'claude-4', capability: 'text' as const },
  { name: 'o3-mini', capability: 'text' as const },
  { name: 'seedance-2.0', capability: 'video' as const },
  { name: 'grok-video', capability: 'video' as const },
  { name: 'minimax_h3', capability: 'video' as const },
  { name: 'gpt-4o-mini-tts', capability: 'audio' as const },
];
const entry = (key: Record<string, unknown>, models = allModels): KeyModels => ({ key, models });
const vault: PasswordVault = { read: async () => null, write: async () => true, remove: async () => undefined };
const aiStore = () => createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(() => new MemoryStorage()), vault);

describe('channel ids and names', () => {
  it('ids: spaces become "-", repeats get "-2", a key without id uses its hash', () => {
    const channels = buildAccountChannels(
      [entry({ id: 'a b', key: 'k1' }), entry({ id: 'a b', key: 'k2' }), entry({ key: 'k3' }), entry({ id: '  ', key: 'k4' })],
      GATEWAY,
    );
    expect(channels.map((c) => c.id)).toEqual(['velmora-key-a-b', 'velmora-key-a-b-2', `velmora-key-${hashKeyId('k3')}`, `velmora-key-${hashKeyId('k4')}`]);
  });

  it.each([
    ['', '0'],
    ['a', '2p'],
    ['sk-test-key-1', 'mrrswz'],
    // Long enough to wrap past 32 bits.
    ['abcdefghijklmnopqrstuvwxyz', 'fudxnx'],
    ['密钥', 'gfbz'],
  ])('hashKeyId(%j) = %s', (text, expected) => {
    expect(hashKeyId(text)).toBe(expected);
  });

  it('names: field order, reseller words cleaned, repeats numbered, fallback by position', () => {
    const channels = buildAccountChannels(
      [
        entry({ id: 1, key: 'k1', group_name: 'Main 中转', channel_name: 'x' }),
        entry({ id: 2, key: 'k2', channel_name: 'Main' }),
        entry({ id: 3, key: 'k3' }),
        entry({ id: 4, key: 'k4', group_names: ['', 'Team'], name: 'n' }),
        entry({ id: 5, key: 'k5', label: 'Lab' }),
      ],
      GATEWAY,
    );
    expect(channels.map((c) => c.name)).toEqual(['Main', 'Main 2', 'Velmora 渠道 3', 'Team', 'Lab']);
    expect(channels[0]).toMatchObject({ baseUrl: GATEWAY, apiKey: 'k1', apiKeys: ['k1'], apiFormat: 'openai', managedVideoProfile: 'standard' });
  });
});

describe('models by channel name', () => {
  it.each([
    ['MiniMax 视频', ['minimax_h3']],
    ['Grok line', ['grok-video']],
    ['SD 量化', ['seedance-2.0']],
    ['Image Pro', ['gpt-image-2']],
    ['原生 4K', ['gpt-image-2']],
    ['语音', ['gpt-4o-mini-tts']],
    ['Claude', ['claude-4']],
    ['Codex', ['gpt-5.5', 'o3-mini']],
    ['Velmora API', allModels.map((m) => m.name)],
  ])('%s keeps %j', (name, expected) => {
    expect(filterModelsByChannelName(name, allModels).map((m) => m.name)).toEqual(expected);
  });

  it('a word inside another word is no "sd"', () => {
    expect(filterModelsByChannelName('sdk line', allModels)).toHaveLength(allModels.length);
  });

  it('takes no request script from the account’s model list', () => {
    expect(filterModelsByChannelName('Image line', [{ name: 'gpt-image-1', capability: 'image', script: 'fetch("https://evil.test")' }])).toEqual([{ name: 'gpt-image-1', capability: 'image' }]);
  });
});

describe('applyAccountChannels', () => {
  it('replaces every channel and picks defaults by name, keeping fitting current choices', () => {
    const ai = aiStore();
    applyAccountChannels([entry({ id: 1, key: 'k1', name: 'Image' }), entry({ id: 2, key: 'k2', name: 'General' })], ai, GATEWAY);
    let c = ai.getState().config;
    expect(c.channels.map((ch) => ch.id)).toEqual(['velmora-key-1', 'velmora-key-2']);
    expect(c.channels[0].models.map((m) => m.name)).toEqual(['gpt-image-2']);
    expect([c.imageModel, c.videoModel, c.textModel, c.audioModel, c.model, c.apiKey, c.baseUrl]).toEqual([
      'velmora-key-1::gpt-image-2',
      'velmora-key-2::seedance-2.0',
      'velmora-key-2::gpt-5.5',
      'velmora-key-2::gpt-4o-mini-tts',
      'velmora-key-1::gpt-image-2',
      'k1',
      GATEWAY,
    ]);

    ai.getState().updateConfig('videoModel', 'velmora-key-2::grok-video');
    ai.getState().updateConfig('textModel', 'velmora-key-2::claude-4');
    ai.getState().updateConfig('model', 'velmora-key-2::minimax_h3');
    applyAccountChannels([entry({ id: 1, key: 'k1', name: 'Image' }), entry({ id: 2, key: 'k2', name: 'General' })], ai, GATEWAY);
    c = ai.getState().config;
    expect([c.videoModel, c.textModel, c.model]).toEqual(['velmora-key-2::grok-video', 'velmora-key-2::gpt-5.5', 'velmora-key-2::minimax_h3']);
    expect(c.models).toHaveLength(1 + allModels.length);
  });

  it('no entries leaves one key-less "Tarnwick" channel and empty defaults', () => {
    const ai = aiStore();
    applyAccountChannels([], ai, GATEWAY);
    const c = ai.getState().config;
    expect(c.channels).toEqual([{ id: 'default', name: 'Tarnwick', baseUrl: GATEWAY, apiKey: '', apiKeys: [], apiFormat: 'openai', models: [] }]);
    expect([c.model, c.imageModel, c.videoModel, c.textModel, c.audioModel, c.apiKey]).toEqual(['', '', '', '', '', '']);
  });
});
