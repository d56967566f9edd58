import { describe, expect, it } from 'vitest';

import { createLocalEnvelopeStorage } from '../canvas-model/persist/localEnvelopeStorage';
import { MemoryStorage } from '../test-setup/memoryStorage';
import { aiConfigStoreKey, createAiConfigStore, repairAiConfig, type AiConfigPersisted, type PasswordVault } from './aiConfigStore';
import { builtInModelCatalogue, gatewayBaseUrl } from './defaults';
import { isAiConfigReady } from './modelRouting';

/** A vault that records what happened, in order, and can be made to forget or to stall. */
class FakeVault implements PasswordVault {
  value: string | null = null;
  log: string[] = [];
  persistent = true;
  constructor(private local: MemoryStorage) {}
  async read() {
    this.log.push('read');
    return this.value;
  }
  async write(value: string) {
    this.log.push(`write:${value} envelope-has-it:${(this.local.getItem(aiConfigStoreKey) ?? '').includes(value)}`);
    this.value = value;
    return this.persistent;
  }
  async remove() {
    this.log.push('remove');
    this.value = null;
  }
}

function start(local: MemoryStorage, vault = new FakeVault(local)) {
  const store = createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(() => local), vault);
  return { store, vault };
}

const stored = (state: unknown) => JSON.stringify({ state, version: 0 });

describe('AI configuration persistence', () => {
  it('stores neither API keys nor the WebDAV password, and has no keys after a reload', async () => {
    const local = new MemoryStorage();
    const { store, vault } = start(local);
    await store.webdavPasswordReady;
    const s = store.getState();
    s.updateConfig('channels', [{ ...s.config.channels[0], apiKey: 'sk-secret-1', apiKeys: ['sk-secret-1', 'sk-secret-2'] }]);
    s.updateConfig('apiKey', 'sk-secret-1');
    s.updateWebdavConfig('url', 'https://dav.example.test/');
    s.updateWebdavConfig('password', 'dav-pass-word');
    const text = local.getItem(aiConfigStoreKey)!;
    expect(text).not.toMatch(/sk-secret|dav-pass-word/);
    expect(JSON.parse(text).version).toBe(0);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(vault.value).toBe('dav-pass-word');

    const again = start(local, vault).store;
    await again.webdavPasswordReady;
    const { config, webdav, webdavPasswordLoaded } = again.getState();
    expect(config.channels.every((c) => c.apiKeys.length === 0 && c.apiKey === '')).toBe(true);
    expect(isAiConfigReady(config, config.imageModel)).toBe(false);
    expect(webdav).toMatchObject({ url: 'https://dav.example.test/', password: 'dav-pass-word' });
    expect(webdavPasswordLoaded).toBe(true);
    expect(await again.readyWebdav()).toMatchObject({ password: 'dav-pass-word' });
  });

  it('moves a password found in the envelope into the vault first, then rewrites the envelope without it', async () => {
    const local = new MemoryStorage();
    local.setItem(aiConfigStoreKey, stored({ webdav: { url: 'https://dav.example.test', password: 'old-pass' } }));
    const { store, vault } = start(local);
    expect(store.getState().webdav.password).toBe('old-pass');
    await store.webdavPasswordReady;
    expect(vault.log).toEqual(['write:old-pass envelope-has-it:true']);
    expect(local.getItem(aiConfigStoreKey)).not.toContain('old-pass');
    expect(store.getState().webdav).toMatchObject({ url: 'https://dav.example.test', password: 'old-pass', directory: 'endless-board' });
  });

  it('keeps the stored password where it was when the vault cannot keep it beyond this run', async () => {
    const local = new MemoryStorage();
    local.setItem(aiConfigStoreKey, stored({ webdav: { password: 'old-pass' } }));
    const vault = new FakeVault(local);
    vault.persistent = false;
    const { store } = start(local, vault);
    await store.webdavPasswordReady;
    store.getState().updateConfig('size', '16:9');
    expect(local.getItem(aiConfigStoreKey)).toContain('old-pass');
  });

  it('does not let a late vault answer overwrite a password typed meanwhile', async () => {
    const local = new MemoryStorage();
    const vault = new FakeVault(local);
    vault.value = 'from-vault';
    const { store } = start(local, vault);
    store.getState().updateWebdavConfig('password', 'typed');
    await store.webdavPasswordReady;
    expect(store.getState().webdav.password).toBe('typed');
  });
});

describe('load repair', () => {
  it('starts from the default channel with the full catalogue', () => {
    const config = repairAiConfig(undefined);
    expect(config.channels).toHaveLength(1);
    expect(config.channels[0]).toMatchObject({ id: 'default', name: 'Tarnwick', baseUrl: gatewayBaseUrl(), apiKeys: [] });
    expect(config.channels[0].models).toEqual(builtInModelCatalogue);
    expect(config).toMatchObject({ model: 'default::gpt-image-2', videoModel: 'default::seedance-2.0', textModel: 'default::gpt-5.5', audioModel: 'default::gpt-4o-mini-tts' });
    expect(gatewayBaseUrl()).toMatch(/\/v1$/);
  });

  it('builds one default channel from the flat fields when no channel list is stored', () => {
    const config = repairAiConfig({ baseUrl: 'https://own.example.test/v1', apiKey: 'sk-x', apiFormat: 'gemini', model: 'imagen-4', videoModel: 'veo-3', textModel: '', audioModel: '', imageModel: '' });
    expect(config.channels).toHaveLength(1);
    expect(config.channels[0]).toMatchObject({ id: 'default', baseUrl: 'https://own.example.test/v1', apiFormat: 'gemini', apiKeys: [] });
    expect(config.channels[0].models.map((m) => `${m.name}:${m.capability}`)).toEqual(['imagen-4:image', 'veo-3:video']);
    expect(config).toMatchObject({ imageModel: 'default::imagen-4', model: 'default::imagen-4', videoModel: 'default::veo-3', textModel: '', audioModel: '', apiKey: '', apiFormat: 'gemini' });
  });

  it.each([
    ['public OpenAI endpoint', 'https://api.openai.com/v1/', ['gpt-image-2', 'grok-imagine-video'], true],
    ['maker gateway', 'https://old.tarnwick.com/', [], true],
    ['own endpoint', 'https://own.example.test/v1', ['gpt-image-2'], false],
    ['maker gateway, other models', 'https://gateway.tarnwick.com/v1', ['gpt-5.5', 'my-model'], false],
  ])('replaces an untouched default channel (%s): %s', (_label, baseUrl, models, replaced) => {
    const config = repairAiConfig({ channels: [{ id: 'default', name: 'x', baseUrl, models }] });
    expect(config.channels[0].name === 'Tarnwick').toBe(replaced);
  });

  it('names and numbers stored channels without ids, clears keys and repairs the default refs', () => {
    const config = repairAiConfig({
      channels: [
        { baseUrl: 'https://a.example.test', apiKeys: ['k'], models: ['gpt-5.5'] },
        { name: ' ', apiKey: 'k2', models: [{ name: 'Seedance 2.0', capability: 'text' }, 'tts-1'] },
      ],
      imageModel: 'channel-2::gone',
      videoModel: 'seedance20',
      audioVoice: '',
      canvasImageCount: '',
    });
    expect(config.channels.map((c) => [c.id, c.name, c.apiKeys.length])).toEqual([
      ['default', '默认渠道', 0],
      ['channel-2', '渠道 2', 0],
    ]);
    expect(config.channels[1].baseUrl).toBe('https://api.openai.com/v1');
    expect(config).toMatchObject({ imageModel: '', model: '', videoModel: 'channel-2::seedance-2.0', textModel: 'default::gpt-5.5', audioModel: 'channel-2::tts-1', audioVoice: 'alloy', canvasImageCount: '3' });
    expect(config.models).toEqual(['default::gpt-5.5', 'channel-2::seedance-2.0', 'channel-2::tts-1']);
  });
});
