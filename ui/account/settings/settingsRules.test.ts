import { describe, expect, it } from 'vitest';

import { testChannel } from '../../ai/testChannels';
import { channelSummary, clampCanvasImageCount, doneToastKey, formatSyncTime, maskApiKey, settledPreferenceFields } from './settingsRules';

describe('maskApiKey', () => {
  it.each([
    ['', '未读取到密钥'],
    ['abcdefgh', '••••••••'],
    ['sk-1234567890', 'sk-••••••7890'],
    ['abc123456789', 'abc••••••6789'],
  ])('%j is shown as %j', (key, shown) => expect(maskApiKey(key)).toBe(shown));
});

describe('clampCanvasImageCount', () => {
  it.each([
    ['0', '3'],
    ['abc', '3'],
    ['-5', '5'],
    ['2.7', '2'],
    ['99', '15'],
    ['', '3'],
    ['15', '15'],
    ['1', '1'],
    ['0.4', '3'],
  ])('%j gives %j', (text, count) => expect(clampCanvasImageCount(text)).toBe(count));

  it('settles the typed count and speed together', () => {
    expect(settledPreferenceFields({ canvasImageCount: '40', audioSpeed: '9' })).toEqual({ canvasImageCount: '15', audioSpeed: '4' });
    expect(settledPreferenceFields({ canvasImageCount: '', audioSpeed: '' })).toEqual({ canvasImageCount: '3', audioSpeed: '0.25' });
  });
});

describe('the channel summary', () => {
  const managed = (id: string, keys: string[], models: string[]) => ({ ...testChannel(`velmora-key-${id}`, id, models), apiKeys: keys, apiKey: keys[0] ?? '' });

  it('counts only the managed channels, with every key of each', () => {
    const channels = [managed('a', ['k1', 'k2', 'k3'], ['m1', 'm2']), managed('b', ['k4'], ['m3']), { ...testChannel('local', 'local', ['x', 'y']), apiKeys: ['l1', 'l2'] }];
    expect(channelSummary({ channels })).toEqual({ channels: 2, keys: 4, models: 3 });
  });
});

describe('the Done toast', () => {
  const usable = testChannel('velmora-key-a', 'a', ['gpt-image-2']);
  it.each([
    ['a usable channel, continue asked', [usable], true, 'config.savedContinue'],
    ['a usable channel', [usable], false, 'config.saved'],
    ['no models', [{ ...usable, models: [] }], true, null],
    ['no key', [{ ...usable, apiKey: '', apiKeys: [] }], true, null],
    ['blank keys only', [{ ...usable, apiKey: ' ', apiKeys: [' '] }], true, null],
    ['a blank address', [{ ...usable, baseUrl: '  ' }], false, null],
    ['no channel', [], false, null],
  ])('%s: %s', (_, channels, promptContinue, key) => expect(doneToastKey({ channels }, promptContinue)).toBe(key));
});

describe('formatSyncTime', () => {
  // Local time on both sides, so the table holds in any time zone.
  const iso = new Date(2026, 2, 5, 7, 4).toISOString();
  it.each([
    ['zh-CN', /^03\/05 07:04$/],
    ['en-US', /^03\/05, 07:04 AM$/],
  ])('%s', (language, shown) => expect(formatSyncTime(iso, language)).toMatch(shown));

  it('leaves a text that is no time as it is', () => expect(formatSyncTime('soon', 'en-US')).toBe('soon'));
});
