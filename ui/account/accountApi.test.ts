import { afterEach, describe, expect, it } from 'vitest';

import { accountBaseUrl } from '../app/deployment';
import { i18n } from '../app/i18n';
import { accountServiceBaseUrl, capabilityFromLabel, createAccountClient, loadAccountKeys, VelmoraRequestError, type AccountTransport } from './accountApi';

const g = globalThis as { window?: { __RUNTIME_CONFIG__?: Record<string, unknown> } };

describe('account service address', () => {
  afterEach(() => delete g.window);

  it('takes the runtime setting as the full API base, else the deployment host under /api/v1', () => {
    expect(accountServiceBaseUrl()).toBe(`${accountBaseUrl.replace(/\/+$/, '')}/api/v1`);
    g.window = { __RUNTIME_CONFIG__: { ACCOUNT_SERVICE_BASE_URL: ' https://127.0.0.1:4321/api/v1/ ' } };
    expect(accountServiceBaseUrl()).toBe('https://127.0.0.1:4321/api/v1');
  });
});

describe('capabilityFromLabel', () => {
  it.each([
    ['Video_Generations', 'video'],
    ['movie', 'video'],
    ['image-text', 'image'],
    [' TTS ', 'audio'],
    ['LLM', 'text'],
    ['embedding', undefined],
    ['', undefined],
  ])('%j → %s', (label, expected) => {
    expect(capabilityFromLabel(label)).toBe(expected);
  });
});

describe('an account service that cannot be reached', () => {
  // A loopback port nobody listens on: the request is refused before any answer.
  const refused: AccountTransport = {
    fetch: (input, init) => fetch(input, init),
    accountBaseUrl: () => 'http://127.0.0.1:9/api/v1',
    gatewayBaseUrl: () => 'http://127.0.0.1:9/v1',
  };

  afterEach(() => i18n.changeLanguage('zh-CN'));

  it.each([
    ['zh-CN', '请求失败：'],
    ['en-US', 'Request failed: '],
  ])('words sign-in, balance and model sync in the user’s language (%s), the transport’s detail after it', async (language, prefix) => {
    await i18n.changeLanguage(language);
    const client = createAccountClient(refused);
    for (const call of [() => client.loginWithPassword('a@b.c', 'pw'), () => client.fetchCurrentUser('t'), () => loadAccountKeys('t', 1, refused)]) {
      const error = await call().then(
        () => null,
        (e: unknown) => e,
      );
      expect(error).toBeInstanceOf(VelmoraRequestError);
      expect((error as Error).message.startsWith(prefix)).toBe(true);
      expect((error as Error).message.length).toBeGreaterThan(prefix.length);
    }
  });
});
