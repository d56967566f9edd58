import { afterEach, describe, expect, it } from 'vitest';

import { accountBaseUrl } from '../app/deployment';
import { accountServiceBaseUrl, capabilityFromLabel } from './accountApi';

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
