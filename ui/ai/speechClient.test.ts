import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { startKit, type Kit } from '../../tests/server-kit';
import { OpenAiService } from '../../tests/server-kit/modules/openai';
import { kitFetch } from '../../tests/unit/kit-fetch';
import { i18n } from '../app/i18n';
import { defaultAiConfig } from './defaults';
import { generateSpeech, storeSpeechAudio } from './speechClient';
import type { AiConfig } from './types';

// The host's HTTP family is replaced by an https client that trusts the kit's CA; everything
// else is the real request path against the loopback service.
let kit: Kit;
vi.mock('../shell/shellFetch', () => ({ shellFetch: (url: string, init?: RequestInit) => kitFetch(kit, url, init) }));

const openai = new OpenAiService();

function config(patch: Partial<AiConfig>): AiConfig {
  const base = defaultAiConfig();
  const channel = { id: 'kit', name: 'Kit', baseUrl: kit.origin, apiKey: 'sk-1', apiKeys: ['sk-1'], apiFormat: 'openai' as const, models: [{ name: 'gpt-4o-mini-tts', capability: 'audio' as const }] };
  return { ...base, channels: [channel], audioModel: 'kit::gpt-4o-mini-tts', model: 'kit::gpt-4o-mini-tts', ...patch };
}

describe('the speech client against a loopback service', () => {
  beforeAll(async () => {
    kit = await startKit({ modules: [openai], proxy: false, plainHttp: false });
  });
  afterEach(() => kit.reset());
  afterAll(() => kit.close());

  it.each([
    { name: 'unknown format, voice and too high a speed', patch: { audioFormat: 'ogg', audioVoice: 'robot', audioSpeed: '9' }, sent: { response_format: 'mp3', voice: 'alloy', speed: 4 } },
    { name: 'a speed that is no number', patch: { audioFormat: 'wav', audioVoice: 'nova', audioSpeed: 'x' }, sent: { response_format: 'wav', voice: 'nova', speed: 1 } },
    { name: 'instructions only when not blank', patch: { audioSpeed: '0.333', audioInstructions: '  whisper  ' }, sent: { speed: 0.33, instructions: 'whisper' } },
  ])('sends normalised settings: $name', async ({ patch, sent }) => {
    const blob = await generateSpeech(config(patch), 'Hello');
    expect(blob.type).toBe('audio/wav');
    const [call] = openai.callsTo('audio.speech');
    expect(call.key).toBe('sk-1');
    expect(Object.keys(call.json as object)).toEqual(['model', 'input', 'voice', 'response_format', 'speed', ...('instructions' in sent ? ['instructions'] : [])]);
    expect(call.json).toMatchObject({ model: 'gpt-4o-mini-tts', input: 'Hello', ...sent });
  });

  it('re-types an octet-stream reply with the format’s MIME type', async () => {
    openai.setSpeech({ contentType: 'application/octet-stream' });
    const blob = await generateSpeech(config({ audioFormat: 'flac' }), 'x');
    expect(blob.type).toBe('audio/flac');
    expect(blob.size).toBeGreaterThan(44);
  });

  it.each([
    { name: 'a JSON reply with code 0 and no error comes back as audio', json: { code: 0 }, result: 'audio/mpeg' },
    { name: 'a JSON error body with status 200 fails with its message', json: { error: { message: 'voice not allowed' } }, error: 'voice not allowed' },
    { name: 'a non-zero code fails with msg', json: { code: 7, msg: '余额不足' }, error: '余额不足' },
  ])('$name', async ({ json, result, error }) => {
    openai.setSpeech({ json });
    const run = generateSpeech(config({}), 'x');
    if (error) await expect(run).rejects.toThrow(error);
    else expect((await run).type).toBe(result);
  });

  it.each([
    ['a JSON body', { status: 429, json: { error: { message: 'Rate limit reached' } } }, 'Rate limit reached'],
    ['a text body, cut to 300 characters', { status: 500, body: `upstream ${'x'.repeat(400)}` }, `upstream ${'x'.repeat(291)}`],
    ['a blank body, worded by its status', { status: 502, body: '' }, i18n.t('apiErrors.badGateway')],
  ])('fails with the service’s own words and no status suffix: %s', async (_label, answer, text) => {
    openai.fail(answer, { endpoint: 'audio.speech' });
    await expect(generateSpeech(config({}), 'x')).rejects.toThrow(new Error(text));
  });

  it('fails with the service’s own message, and before any request when no key is set', async () => {
    openai.fail({ status: 429, json: { error: { message: 'Rate limit reached' } } }, { endpoint: 'audio.speech' });
    await expect(generateSpeech(config({}), 'x')).rejects.toThrow('Rate limit reached');
    const keyless = config({});
    keyless.channels = [{ ...keyless.channels[0], apiKey: '', apiKeys: [] }];
    await expect(generateSpeech(keyless, 'x')).rejects.toThrow();
    expect(openai.callsTo('audio.speech')).toHaveLength(1);
  });

  it('moves on to the next key of the channel when a key is refused', async () => {
    openai.rejectKey('sk-1');
    const cfg = config({});
    cfg.channels = [{ ...cfg.channels[0], apiKeys: ['sk-1', 'sk-2'] }];
    expect((await generateSpeech(cfg, 'x')).type).toBe('audio/wav');
    expect(openai.callsTo('audio.speech').map((c) => [c.key, c.status])).toEqual([
      ['sk-1', 401],
      ['sk-2', 200],
    ]);
  });

  it('runs the model’s request script instead of the request when it has one', async () => {
    const cfg = config({ audioFormat: 'wav' });
    cfg.channels = [{ ...cfg.channels[0], models: [{ name: 'gpt-4o-mini-tts', capability: 'audio', script: 'return btoa(params.voice + ":" + prompt);' }] }];
    const blob = await generateSpeech(cfg, 'hi');
    expect(blob.type).toBe('audio/wav');
    expect(await blob.text()).toBe('alloy:hi');
    expect(openai.callsTo('audio.speech')).toHaveLength(0);
  });

  it('stores a blob that is not typed as audio under the format’s type', async () => {
    const upload = vi.fn(async (blob: Blob) => ({ url: 'blob:a', storageKey: 'audio:x', bytes: blob.size, mimeType: blob.type }));
    const stored = await storeSpeechAudio(new Blob(['abc'], { type: 'application/octet-stream' }), 'opus', upload);
    expect(stored.mimeType).toBe('audio/opus');
    expect(upload).toHaveBeenCalledWith(expect.any(Blob), 'audio');
  });
});
