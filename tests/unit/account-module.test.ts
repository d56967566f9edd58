import * as https from 'node:https';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startKit, type Kit } from '../server-kit';
import { createAccountService } from '../server-kit/modules/account';

interface Reply {
  status: number;
  headers: Record<string, unknown>;
  text: string;
  json: any;
}

let kit: Kit;
const account = createAccountService({ email: 'ada@example.com', password: 'correct horse' });

function call(method: string, path: string, opts: { body?: unknown; bearer?: string } = {}): Promise<Reply> {
  return new Promise((resolve, reject) => {
    const payload = opts.body === undefined ? undefined : JSON.stringify(opts.body);
    const req = https.request(
      kit.url(path),
      {
        method,
        ca: kit.caPem,
        headers: {
          accept: 'application/json',
          ...(payload ? { 'content-type': 'application/json' } : {}),
          ...(opts.bearer ? { authorization: `Bearer ${opts.bearer}` } : {}),
        },
      },
      (res) => {
        const parts: Buffer[] = [];
        res.on('data', (c: Buffer) => parts.push(c));
        res.on('end', () => {
          const text = Buffer.concat(parts).toString('utf8');
          let json: unknown;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode ?? 0, headers: res.headers, text, json });
        });
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

const login = (email = 'ada@example.com', password = 'correct horse') => call('POST', '/api/v1/auth/login', { body: { email, password } });

async function signIn(): Promise<{ access_token: string; refresh_token: string }> {
  const r = await login();
  expect(r.status).toBe(200);
  return r.json.data;
}

beforeAll(async () => {
  kit = await startKit({ proxy: false, plainHttp: false, modules: [account] });
});
afterEach(() => kit.reset());
afterAll(() => kit.close());

describe('sign-in', () => {
  it('answers a token response inside the envelope, with the user', async () => {
    account.setUser({ username: 'ada', balance: '12.5' });
    const r = await login(' ada@example.com ', 'correct horse');
    expect(r.status).toBe(200);
    expect(r.json.code).toBe(0);
    expect(r.json.data).toMatchObject({ expires_in: 3600, user: { email: 'ada@example.com', username: 'ada', balance: '12.5' } });
    expect(r.json.data.access_token).toMatch(/^at_/);
    expect(r.json.data.refresh_token).toMatch(/^rt_/);
    const me = await call('GET', '/api/v1/auth/me', { bearer: r.json.data.access_token });
    expect(me.json.data).toMatchObject({ id: 1001, username: 'ada', balance: '12.5' });
  });

  it.each([
    ['wrong password', { email: 'ada@example.com', password: 'nope' }, 401, '邮箱或密码错误'],
    ['unknown e-mail', { email: 'bob@example.com', password: 'correct horse' }, 401, '邮箱或密码错误'],
    ['missing password', { email: 'ada@example.com' }, 400, '请输入邮箱和密码'],
  ])('%s is refused with the service text', async (_n, body, status, message) => {
    const r = await call('POST', '/api/v1/auth/login', { body });
    expect(r.status).toBe(status);
    expect(r.json).toEqual({ code: status, message });
  });

  it('asks for the second factor, refuses a wrong code and lets the challenge be retried once', async () => {
    account.requireTwoFactor('246810');
    const first = await login();
    expect(first.json.data).toEqual({ requires_2fa: true, temp_token: expect.stringMatching(/^tmp_/), user_email_masked: 'a***@example.com' });
    const temp = first.json.data.temp_token;

    const wrong = await call('POST', '/api/v1/auth/login/2fa', { body: { temp_token: temp, totp_code: '135790' } });
    expect(wrong.status).toBe(401);
    expect(wrong.json.message).toBe('验证码错误');

    const right = await call('POST', '/api/v1/auth/login/2fa', { body: { temp_token: temp, totp_code: ' 246810 ' } });
    expect(right.status).toBe(200);
    expect(right.json.data.user.email).toBe('ada@example.com');
    expect(right.json.data.access_token).toMatch(/^at_/);

    const again = await call('POST', '/api/v1/auth/login/2fa', { body: { temp_token: temp, totp_code: '246810' } });
    expect(again.status).toBe(401);
    expect(account.counts.twoFactor).toBe(3);
  });

  it('can leave the masked address and the wrong-code message out', async () => {
    account.requireTwoFactor('000111', { maskedEmail: null }).setWrongCodeMessage(null);
    const c = await login();
    expect(c.json.data).not.toHaveProperty('user_email_masked');
    const wrong = await call('POST', '/api/v1/auth/login/2fa', { body: { temp_token: c.json.data.temp_token, totp_code: '999999' } });
    expect(wrong.status).toBe(401);
    expect(wrong.json).toEqual({ code: 401 });
  });
});

describe('renewal', () => {
  it('rotates the refresh token, retires the old one and counts renewals', async () => {
    const t = await signIn();
    const r = await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } });
    expect(r.status).toBe(200);
    expect(r.json.data).not.toHaveProperty('user');
    expect(r.json.data.refresh_token).not.toBe(t.refresh_token);
    expect(r.json.data.access_token).not.toBe(t.access_token);
    expect(account.isRefreshTokenValid(t.refresh_token)).toBe(false);
    const reuse = await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } });
    expect(reuse.status).toBe(401);
    expect(account.renewals).toBe(2);
  });

  it('without rotation omits the refresh token and keeps the old one', async () => {
    account.setRefreshPolicy({ rotate: false, sendUser: true }).setTokenLifetime(null);
    const t = await signIn();
    const r = await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } });
    expect(Object.keys(r.json.data).sort()).toEqual(['access_token', 'token_type', 'user']);
    expect((await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } })).status).toBe(200);
  });

  it('an expired access token is refused until renewed', async () => {
    const t = await signIn();
    account.expireAccessTokenIn(0);
    const me = await call('GET', '/api/v1/auth/me', { bearer: t.access_token });
    expect(me.status).toBe(401);
    expect(me.json.message).toBe('访问令牌已过期');
    const r = await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } });
    expect((await call('GET', '/api/v1/auth/me', { bearer: r.json.data.access_token })).status).toBe(200);
  });

  it('logout retires both tokens', async () => {
    const t = await signIn();
    expect((await call('POST', '/api/v1/auth/logout', { bearer: t.access_token, body: { refresh_token: t.refresh_token } })).status).toBe(200);
    expect((await call('GET', '/api/v1/auth/me', { bearer: t.access_token })).status).toBe(401);
    expect((await call('POST', '/api/v1/auth/refresh', { body: { refresh_token: t.refresh_token } })).status).toBe(401);
  });
});

describe('keys, groups and models', () => {
  const keys = [
    { id: 'k 1', key: 'sk-image-1', status: 'active', group_id: 7 },
    { id: 2, api_key: 'sk-off', status: 'disabled' },
    { id: 3, token: 'sk-...abcd', status: 'active' },
    { id: 'k 1', key: 'sk-image-1', status: 'active' },
    { id: 5, key: 'sk-empty', status: 'active' },
  ];

  it('sends the key records unchanged, as {items} or as a list', async () => {
    const t = await signIn();
    account.setKeys(keys);
    const items = await call('GET', '/api/v1/keys?page=1&page_size=100', { bearer: t.access_token });
    expect(items.json.data.items).toEqual(keys);
    account.setKeys(keys, 'list').setEnvelope('text-code');
    const list = await call('GET', '/api/v1/keys?page=1&page_size=100', { bearer: t.access_token });
    expect(list.json).toEqual({ code: '0', data: keys });
    expect(kit.requests({ prefix: '/api/v1/keys' })[0]!.headers['authorization']).toBe(`Bearer ${t.access_token}`);
  });

  it('groups answer 500 when scripted, once, and need a token', async () => {
    const t = await signIn();
    account.setGroups([{ id: 7, display_name: 'Image 生图' }]).failNext('groups', 500);
    expect((await call('GET', '/api/v1/groups/available', { bearer: t.access_token })).status).toBe(500);
    const ok = await call('GET', '/api/v1/groups/available', { bearer: t.access_token });
    expect(ok.json.data).toEqual([{ id: 7, display_name: 'Image 生图' }]);
    expect((await call('GET', '/api/v1/groups/available')).status).toBe(401);
  });

  it('scripted failures can carry plain text or an envelope error at status 200', async () => {
    const t = await signIn();
    account.failNext('me', 502, { text: 'Bad Gateway' }).failNext('keys', 200, { json: { code: 1, msg: '账号已停用' } });
    const me = await call('GET', '/api/v1/auth/me', { bearer: t.access_token });
    expect([me.status, me.text]).toEqual([502, 'Bad Gateway']);
    const k = await call('GET', '/api/v1/keys?page=1&page_size=100', { bearer: t.access_token });
    expect([k.status, k.json]).toEqual([200, { code: 1, msg: '账号已停用' }]);
  });

  it('the bare envelope returns the payload itself', async () => {
    account.setEnvelope('bare');
    const r = await login();
    expect(r.json.access_token).toMatch(/^at_/);
  });

  it('lists models per key in each shape, empty for a key without models, 401 for unknown keys', async () => {
    account
      .setKeys(keys)
      .setModels('sk-image-1', ['gpt-image-2', { id: 'models/Seedance_2.0', type: 'video' }])
      .setModels('sk-broken', [], { status: 500 });
    const models = (key?: string) => call('GET', '/v1/models', key ? { bearer: key } : {});

    expect((await models('sk-image-1')).json).toEqual({
      object: 'list',
      data: [{ id: 'gpt-image-2', object: 'model', owned_by: 'velmora' }, { id: 'models/Seedance_2.0', type: 'video' }],
    });
    expect((await models('sk-empty')).json).toEqual({ object: 'list', data: [] });
    expect((await models('sk-broken')).status).toBe(500);
    for (const bad of [undefined, 'sk-off', 'sk-...abcd', 'sk-nobody']) expect((await models(bad)).status).toBe(401);

    account.setModelListShape('models');
    expect((await models('sk-image-1')).json).toEqual({ models: ['gpt-image-2', { id: 'models/Seedance_2.0', type: 'video' }] });
    account.setModels('sk-empty', ['gpt-5.5'], { shape: 'list' });
    expect((await models('sk-empty')).json).toEqual(['gpt-5.5']);
    expect(account.counts.models).toBe(9);
  });

  it('reset brings back the configured account and forgets tokens', async () => {
    const t = await signIn();
    account.setKeys([]).requireTwoFactor('123456');
    kit.reset();
    expect(account.counts.login).toBe(0);
    expect((await call('GET', '/api/v1/auth/me', { bearer: t.access_token })).status).toBe(401);
    const again = await signIn();
    const k = await call('GET', '/api/v1/keys?page=1&page_size=100', { bearer: again.access_token });
    expect(k.json.data.items.map((x: { key: string }) => x.key)).toEqual(['sk-test-key-1']);
  });
});

describe('scripting over HTTP (for tests that run the kit as a child process)', () => {
  it('calls allow-listed methods with JSON arguments and reports counts', async () => {
    const own = kit;
    const child = await startKit({ proxy: false, plainHttp: false, modules: [createAccountService({ controlPath: '/__account' })] });
    kit = child;
    try {
      expect((await call('POST', '/__account/requireTwoFactor', { body: ['654321', { maskedEmail: null }] })).status).toBe(200);
      const c = await call('POST', '/api/v1/auth/login', { body: { email: 'tester@example.com', password: 'test-password' } });
      expect(c.json.data).toEqual({ requires_2fa: true, temp_token: expect.any(String) });
      expect((await call('POST', '/__account/requireTwoFactor', { body: ['12'] })).json).toEqual({ error: 'the second-factor code must be six digits' });
      expect((await call('POST', '/__account/install', { body: [] })).status).toBe(404);
      expect((await call('POST', '/__account/failNext', { body: {} })).status).toBe(400);
      const state = await call('GET', '/__account/state');
      expect(state.json.counts.login).toBe(1);
      expect(state.json.credentials.twoFactorCode).toBe('654321');
    } finally {
      kit = own;
      await child.close();
    }
  });
});
