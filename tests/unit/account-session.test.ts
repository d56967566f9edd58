// The page's account client and session store against the account service emulation.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { createAccountClient, loadAccountKeys, VelmoraRequestError, type AccountTransport } from '../../ui/account/accountApi';
import { createSessionStore, type SessionVault } from '../../ui/account/sessionStore';
import { createAiConfigStore, type AiConfigPersisted, type PasswordVault } from '../../ui/ai/aiConfigStore';
import { createLocalEnvelopeStorage } from '../../ui/canvas-model/persist/localEnvelopeStorage';
import { MemoryStorage } from '../../ui/test-setup/memoryStorage';
import { startKit, type Kit } from '../server-kit';
import { createAccountService } from '../server-kit/modules/account';
import { kitFetch } from './kit-fetch';

let kit: Kit;
const account = createAccountService();
const EMAIL = 'tester@example.com';
const PASSWORD = 'test-password';

class MemoryVault implements SessionVault {
  value: string | null = null;
  async read() {
    return this.value;
  }
  async write(v: string) {
    this.value = v;
  }
  async remove() {
    this.value = null;
  }
}
const noPasswordVault: PasswordVault = { read: async () => null, write: async () => true, remove: async () => undefined };

const transport = (accountBase?: string): AccountTransport => ({
  fetch: (url, init) => kitFetch(kit, url, init),
  accountBaseUrl: () => accountBase ?? kit.url('/api/v1'),
  gatewayBaseUrl: () => kit.url('/v1'),
});

let local: MemoryStorage;
function setup(opts: { accountBase?: string; now?: () => number } = {}) {
  const vault = new MemoryVault();
  const ai = createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(() => local), noPasswordVault);
  const store = createSessionStore({ client: createAccountClient(transport(opts.accountBase)), vault, aiConfig: ai, now: opts.now });
  return { vault, ai, store };
}

beforeAll(async () => {
  kit = await startKit({ proxy: false, plainHttp: false, modules: [account] });
});
beforeEach(() => {
  local = new MemoryStorage();
  (globalThis as { localStorage?: Storage }).localStorage = local;
});
afterEach(() => {
  kit.reset();
  delete (globalThis as { localStorage?: Storage }).localStorage;
});
afterAll(() => kit.close());

async function failureOf(p: Promise<unknown>): Promise<VelmoraRequestError> {
  const error = await p.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(VelmoraRequestError);
  expect((error as Error).name).toBe('VelmoraRequestError');
  return error as VelmoraRequestError;
}

describe('accountRequest envelopes', () => {
  const client = () => createAccountClient(transport());

  it.each([['code' as const], ['text-code' as const], ['bare' as const]])('envelope %s yields the payload', async (style) => {
    account.setEnvelope(style);
    const { access_token } = account.issueTokens();
    const user = await client().fetchCurrentUser(access_token);
    expect(user).toMatchObject({ id: 1001, username: 'tester', balance: 128.5 });
  });

  it.each([
    ['code 1 with msg, HTTP 200', 200, { json: { code: 1, msg: '余额不足' } }, '余额不足', 200],
    ['error wins over message', 400, { json: { code: 400, error: '参数错误', message: 'bad' } }, '参数错误', 400],
    ['error object message', 403, { json: { error: { message: 'Forbidden here' }, message: 'other' } }, 'Forbidden here', 403],
    ['detail only', 422, { json: { detail: '不可用' } }, '不可用', 422],
    ['plain text body', 502, { text: 'Bad gateway' }, 'Velmora 请求失败（HTTP 502）', 502],
    ['code without any text', 200, { json: { code: 7 } }, 'Velmora 请求失败', 200],
  ])('%s', async (_name, status, failure, message, expected) => {
    account.failNext('me', status, failure);
    const error = await failureOf(client().fetchCurrentUser(account.issueTokens().access_token));
    expect(error.message).toBe(message);
    expect(error.status).toBe(expected);
  });

  it("passes on the service's own sign-in refusal", async () => {
    const error = await failureOf(client().loginWithPassword(EMAIL, 'wrong'));
    expect([error.message, error.status]).toEqual(['邮箱或密码错误', 401]);
  });
});

describe('account keys', () => {
  it('keeps active, unmasked, unique keys and names them by their groups', async () => {
    account
      .setKeys(
        [
          { id: 1, key: ' sk-a ', status: 'active', group_ids: [2, 1] },
          { id: 2, key: 'sk-b', status: 'disabled' },
          { id: 3, key: 'sk-...abcd', status: 'active' },
          { id: 4, api_key: 'sk-a' },
          { id: 5, token: 'sk-c', group_id: 9, group_name: 'Own' },
          { id: 6, key: '', api_key: 'sk-d' },
        ],
        'items',
      )
      .setGroups([
        { id: 1, display_name: ' 生图 ' },
        { id: 2, name: 'Chat' },
        { id: 9, label: 'Nine' },
      ]);
    local.setItem('velmora_canvas_api_key:1001', 'sk-old');
    const keys = await loadAccountKeys(account.issueTokens().access_token, 1001, transport());
    expect(keys.map((k) => [k.key, k.group_name, k.group_names])).toEqual([
      ['sk-a', 'Chat', ['Chat', '生图']],
      ['sk-c', 'Own', ['Nine']],
      ['sk-d', undefined, undefined],
    ]);
    expect(local.getItem('velmora_canvas_api_key:1001')).toBeNull();
  });

  it('a failed group request leaves the keys unnamed; no usable key is a 422', async () => {
    account.failNext('groups', 500);
    const keys = await loadAccountKeys(account.issueTokens().access_token, 1001, transport());
    expect(keys.map((k) => [k.key, k.group_name])).toEqual([['sk-test-key-1', undefined]]);

    account.setKeys([{ id: 1, key: 'sk-...x' }, { id: 2, key: 'sk-z', status: 'revoked' }]);
    const error = await failureOf(loadAccountKeys(account.issueTokens().access_token, 1001, transport()));
    expect([error.message, error.status]).toEqual(['Velmora 账号下没有可用 API Key，请先在后台创建并启用 Key', 422]);
  });
});

describe('model lists per key', () => {
  it.each([['data' as const], ['models' as const], ['list' as const]])('reads the %s shape with kinds and prefixes', async (shape) => {
    account.setModels('sk-test-key-1', ['models/GPT-5.5', { id: 'seedance 2.0' }, { name: 'x-render', type: 'Image_Generation' }, { model: 'gpt-5.5' }, { id: '' }], {
      shape,
    });
    const models = await createAccountClient(transport()).fetchKeyModels({ key: 'sk-test-key-1' });
    expect(models).toEqual([
      { name: 'GPT-5.5', capability: 'text' },
      { name: 'seedance-2.0', capability: 'video' },
      { name: 'x-render', capability: 'image' },
      { name: 'gpt-5.5', capability: 'text' },
    ]);
  });

  it('a refused key is an error; keys without models are dropped from the list', async () => {
    const client = createAccountClient(transport());
    const error = await failureOf(client.fetchKeyModels({ key: 'sk-unknown' }));
    expect([error.message, error.status]).toEqual(['模型列表请求失败（HTTP 401）', 401]);
    account.setKeys([
      { id: 1, key: 'sk-test-key-1' },
      { id: 2, key: 'sk-empty' },
    ]);
    account.setModels('sk-empty', []);
    const list = await client.fetchModelsForKeys([{ key: 'sk-unknown' }, { key: 'sk-empty' }, { key: 'sk-test-key-1' }]);
    expect(list.map((e) => e.key.key)).toEqual(['sk-test-key-1']);
  });
});

const tokensInLocalStorage = (tokens: string[]) => {
  const all = Array.from({ length: local.length }, (_, i) => local.getItem(local.key(i)!) ?? '').join('\n');
  return tokens.filter((t) => all.includes(t));
};

describe('session store', () => {
  it('signs in: channels from the keys, the saved record without keys, nothing in localStorage', async () => {
    const { store, vault, ai } = setup();
    const answer = await store.getState().login(` ${EMAIL} `, PASSWORD);
    const s = store.getState();
    expect(s.initialized).toBe(true);
    expect(s.loading).toBe(false);
    expect(s.session?.apiKeys).toEqual(['sk-test-key-1']);
    expect(s.session?.apiKey).toBe('sk-test-key-1');
    const saved = JSON.parse(vault.value!);
    expect(saved).toMatchObject({ accessToken: (answer as { access_token: string }).access_token, apiKey: '', apiKeys: [] });
    const config = ai.getState().config;
    expect(config.channels.map((c) => [c.id, c.name, c.apiKeys])).toEqual([['velmora-key-1', 'Velmora API', ['sk-test-key-1']]]);
    expect([config.imageModel, config.videoModel, config.textModel, config.audioModel, config.model]).toEqual([
      'velmora-key-1::gpt-image-2',
      'velmora-key-1::seedance-2.0',
      'velmora-key-1::gpt-5.5',
      'velmora-key-1::gpt-4o-mini-tts',
      'velmora-key-1::gpt-image-2',
    ]);
    const issued = account.issuedTokens;
    expect(tokensInLocalStorage([...issued.access, ...issued.refresh, 'sk-test-key-1'])).toEqual([]);
  });

  it('an account without a usable key cannot sign in; a key without models still signs in bare', async () => {
    account.setKeys([{ id: 1, key: 'sk-...abcd', status: 'active' }]);
    const { store, vault } = setup();
    const error = await failureOf(store.getState().login(EMAIL, PASSWORD));
    expect(error.status).toBe(422);
    expect(store.getState()).toMatchObject({ loading: false, session: null, initialized: false });
    expect(vault.value).toBeNull();

    account.setKeys([{ id: 1, key: 'sk-test-key-1', status: 'active' }]).setModels('sk-test-key-1', []);
    const { store: again, ai } = setup();
    await again.getState().login(EMAIL, PASSWORD);
    expect(again.getState().session?.apiKeys).toEqual([]);
    expect(ai.getState().config.channels.map((c) => [c.id, c.name, c.models.length])).toEqual([['default', 'Tarnwick', 0]]);
  });

  it('second factor: a challenge first, then the code signs in; a wrong code keeps the user out', async () => {
    account.requireTwoFactor('123456');
    const { store } = setup();
    const challenge = await store.getState().login(EMAIL, PASSWORD);
    expect(challenge).toMatchObject({ requires_2fa: true });
    expect(store.getState()).toMatchObject({ loading: false, session: null });
    const tempToken = (challenge as { temp_token: string }).temp_token;
    const error = await failureOf(store.getState().completeTwoFactor(tempToken, '000000'));
    expect(error.message).toBe('验证码错误');
    expect(store.getState().loading).toBe(false);
    await store.getState().completeTwoFactor(tempToken, ' 123456 ');
    expect(store.getState().session?.user).toMatchObject({ id: 1001 });
  });

  it.each([
    ['59 s away', 59_000, 1],
    ['61 s away', 61_000, 0],
    ['no expiry', 0, 0],
    ['already past', -5_000, 1],
  ])('start with a token %s renews %i time(s)', async (_name, offset, renewals) => {
    const t0 = 1_800_000_000_000;
    const { store, vault } = setup({ now: () => t0 });
    const tokens = account.issueTokens();
    vault.value = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token, expiresAt: offset ? t0 + offset : 0, user: { id: 1001 }, apiKey: '', apiKeys: [] });
    await store.getState().initialize();
    await store.getState().initialize();
    expect(account.renewals).toBe(renewals);
    const s = store.getState().session!;
    expect(s.user).toMatchObject({ username: 'tester' });
    expect(s.apiKeys).toEqual(['sk-test-key-1']);
    expect(s.accessToken === tokens.access_token).toBe(renewals === 0);
    expect(JSON.parse(vault.value!).accessToken).toBe(s.accessToken);
    expect(account.counts.me).toBe(1);
  });

  it.each([
    ['no network', true, undefined],
    ['a refused token', false, 'me' as const],
  ])('start with %s signs the user out and forgets the saved session', async (_name, offline, failing) => {
    const { store, vault, ai } = setup(offline ? { accountBase: 'https://127.0.0.1:1/api/v1' } : {});
    if (failing) account.failNext(failing, 401, { message: '访问令牌无效' });
    const tokens = account.issueTokens();
    vault.value = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token, expiresAt: 0, user: { id: 1001 } });
    const before = ai.getState().config.channels;
    await store.getState().initialize();
    expect(store.getState()).toMatchObject({ initialized: true, loading: false, session: null, modelsSyncedAt: 0 });
    expect(vault.value).toBeNull();
    expect(ai.getState().config.channels).toEqual(before);
  });

  it('the saved session counts as read once the keyring answered, while the service still checks it', async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const base = transport();
    const vault = new MemoryVault();
    const store = createSessionStore({
      client: createAccountClient({ ...base, fetch: async (url, init) => (url.endsWith('/auth/me') ? held.then(() => base.fetch(url, init)) : base.fetch(url, init)) }),
      vault,
    });
    const tokens = account.issueTokens();
    vault.value = JSON.stringify({ accessToken: tokens.access_token, refreshToken: tokens.refresh_token, expiresAt: 0, user: { id: 1001 } });
    let initialized = false;
    void store.getState().initialize().then(() => (initialized = true));
    await store.getState().savedSessionRead();
    expect(initialized).toBe(false);
    release();
    await store.getState().initialize();
    expect(store.getState().session?.user).toMatchObject({ username: 'tester' });
    // Once initialized, and for a store that never read anything, it settles at once.
    await expect(store.getState().savedSessionRead()).resolves.toBeUndefined();
    const fresh = setup().store;
    await fresh.getState().login(EMAIL, PASSWORD);
    await expect(fresh.getState().savedSessionRead()).resolves.toBeUndefined();
  });

  it('a saved record that does not parse or lacks the user counts as none', async () => {
    for (const text of ['{not json', JSON.stringify({ accessToken: 'at_x' }), JSON.stringify({ user: { id: 1001 } })]) {
      const { store, vault } = setup();
      vault.value = text;
      await store.getState().initialize();
      expect(store.getState()).toMatchObject({ initialized: true, loading: false, session: null });
    }
    expect(account.counts.me).toBe(0);
  });

  it('sync failure keeps session and channels and reports the text; logout leaves one bare channel', async () => {
    const { store, ai, vault } = setup();
    await store.getState().login(EMAIL, PASSWORD);
    const channels = ai.getState().config.channels;
    account.failNext('keys', 200, { json: { code: 1, msg: '服务维护中' } });
    expect(await store.getState().syncModels()).toBe(false);
    expect(store.getState().modelSyncError).toBe('服务维护中');
    expect(store.getState().session?.apiKeys).toEqual(['sk-test-key-1']);
    expect(ai.getState().config.channels).toEqual(channels);

    account.setBalance(3);
    expect(await store.getState().refreshUser()).toBe(true);
    expect(store.getState().session?.user.balance).toBe(3);
    expect(await store.getState().syncModels()).toBe(true);
    expect(store.getState().modelSyncError).toBe('');

    const refresh = store.getState().session!.refreshToken;
    await store.getState().logout();
    expect(account.counts.logout).toBe(1);
    expect(account.isRefreshTokenValid(refresh)).toBe(false);
    expect(vault.value).toBeNull();
    expect(store.getState()).toMatchObject({ session: null, initialized: true, modelsSyncedAt: 0 });
    const config = ai.getState().config;
    expect(config.channels).toEqual([
      { id: 'default', name: 'Tarnwick', baseUrl: kit.url('/v1'), apiKey: '', apiKeys: [], apiFormat: 'openai', models: [] },
    ]);
    expect([config.model, config.imageModel, config.videoModel, config.textModel, config.audioModel, config.apiKey, config.models]).toEqual(['', '', '', '', '', '', []]);
    expect(await store.getState().syncModels()).toBe(false);
  });

  it('a sync that ends after logout does not bring the session back', async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let holding = false;
    const base = transport();
    const ai = createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(() => local), noPasswordVault);
    const store = createSessionStore({
      client: createAccountClient({
        ...base,
        fetch: async (url, init) => {
          if (holding && url.endsWith('/v1/models')) await held;
          return base.fetch(url, init);
        },
      }),
      vault: new MemoryVault(),
      aiConfig: ai,
    });
    await store.getState().login(EMAIL, PASSWORD);
    holding = true;
    const syncing = store.getState().syncModels();
    expect(await store.getState().syncModels()).toBe(false);
    await store.getState().logout();
    release();
    expect(await syncing).toBe(false);
    expect(store.getState()).toMatchObject({ session: null, syncingModels: false });
    expect(ai.getState().config.channels.map((c) => c.id)).toEqual(['default']);
  });

  it('a balance refresh that answers while signing out never leaves the session saved', async () => {
    const gate = () => {
      let open!: () => void;
      const shut = new Promise<void>((r) => (open = r));
      return { shut, open };
    };
    const me = gate();
    const out = gate();
    const slowWrite = gate();
    let holding = false;
    const base = transport();
    // The store's writes go to the keyring on another thread: a write may end after a later delete.
    class SlowVault extends MemoryVault {
      async write(v: string) {
        if (holding) await slowWrite.shut;
        this.value = v;
      }
    }
    const vault = new SlowVault();
    const ai = createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(() => local), noPasswordVault);
    const store = createSessionStore({
      client: createAccountClient({
        ...base,
        fetch: async (url, init) => {
          if (holding && url.endsWith('/auth/me')) await me.shut;
          if (holding && url.endsWith('/auth/logout')) await out.shut;
          return base.fetch(url, init);
        },
      }),
      vault,
      aiConfig: ai,
    });
    await store.getState().login(EMAIL, PASSWORD);
    holding = true;
    const refreshing = store.getState().refreshUser();
    const leaving = store.getState().logout();
    me.open();
    await new Promise((r) => setTimeout(r, 50));
    out.open();
    await new Promise((r) => setTimeout(r, 50));
    slowWrite.open();
    await Promise.all([refreshing, leaving]);
    expect(vault.value).toBeNull();
    expect(store.getState().session).toBeNull();
  });
});
