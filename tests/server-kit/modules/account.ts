// The maker's account service and the model list of its OpenAI-format gateway, as a kit
// module. One account; everything it answers can be scripted per test, and the default
// export (for `cli.ts --module`) is an account with a working key and a few models.
//
// Account paths sit under `accountPath` ("/api/v1"), the model list at `gatewayPath` + "/models"
// ("/v1/models"). Both answer on every origin of the kit.

import { randomBytes, timingSafeEqual } from 'node:crypto';
import type { KitModule, ModuleApi } from '../kit';
import type { Answer, RecordedRequest } from '../types';

/** The endpoints the module answers, as names for counters and scripted failures. */
export type AccountCall = 'login' | 'twoFactor' | 'refresh' | 'me' | 'keys' | 'groups' | 'logout' | 'models';

/** How successful account answers are wrapped. */
export type EnvelopeStyle =
  /** `{code: 0, message: "ok", data}` */
  | 'code'
  /** `{code: "0", data}` */
  | 'text-code'
  /** the payload itself, no envelope */
  | 'bare';

/** How a list (keys, groups) is sent: the list itself or `{items, total}`. */
export type ListShape = 'list' | 'items';

/** How a key's model list is sent: `{object, data}`, `{models}` or a bare list. */
export type ModelListShape = 'data' | 'models' | 'list';

export type AccountUser = Record<string, unknown> & { id: string | number; email: string };
export type AccountKey = Record<string, unknown>;
export type AccountGroup = Record<string, unknown>;
/** A model entry as the gateway lists it: a name, or an object (`id`/`name`/`model`, kinds...). */
export type ModelEntry = string | Record<string, unknown>;

export interface ScriptedFailure {
  /** HTTP status (default 500). A 200 with `json` makes an envelope-level failure. */
  status?: number;
  /** Plain-text body instead of the JSON error record. */
  text?: string;
  /** JSON body instead of the default error record. */
  json?: unknown;
  /** Message of the default error record (`{code, message}`). */
  message?: string;
  /** How many calls fail (default 1). */
  times?: number;
}

export interface AccountOptions {
  email?: string;
  password?: string;
  user?: Partial<AccountUser>;
  keys?: AccountKey[];
  groups?: AccountGroup[];
  /** Model lists by key text. */
  models?: Record<string, ModelEntry[]>;
  /** Require a second factor with this six-digit code. */
  twoFactorCode?: string | null;
  /** `user_email_masked` of the challenge; null leaves the field out. Default: derived from the e-mail. */
  maskedEmail?: string | null;
  /** `expires_in` of issued access tokens, seconds (default 3600; null leaves the field out). */
  tokenLifetime?: number | null;
  accountPath?: string;
  gatewayPath?: string;
  /**
   * Serve the scripting calls over HTTP under this path (off unless given): POST
   * `<controlPath>/<method>` with a JSON array of arguments, GET `<controlPath>/state`.
   * For tests in other languages that run the kit as a child process.
   */
  controlPath?: string;
}

/** The scripting methods reachable through `controlPath`. */
export const SCRIPT_METHODS = [
  'setCredentials', 'setUser', 'setBalance', 'setKeys', 'setGroups', 'setModels', 'setModelListShape', 'setEnvelope',
  'requireTwoFactor', 'setWrongCodeMessage', 'setTokenLifetime', 'expireAccessTokenIn', 'setRefreshPolicy', 'failNext', 'reset',
] as const;

interface TokenState {
  expiresAt: number;
}

const DEFAULTS = {
  email: 'tester@example.com',
  password: 'test-password',
  user: { id: 1001, email: 'tester@example.com', username: 'tester', balance: 128.5 },
  keys: [{ id: 1, key: 'sk-test-key-1', status: 'active', name: 'Default key', group_id: 1 }],
  groups: [{ id: 1, name: 'default', display_name: 'Velmora API' }],
  models: { 'sk-test-key-1': ['gpt-image-2', 'gpt-5.5', 'gpt-4o-mini-tts', 'seedance-2.0'] },
};

function token(prefix: string): string {
  return `${prefix}${randomBytes(24).toString('base64url')}`;
}

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

export function maskEmail(email: string): string {
  const [name = '', domain = ''] = email.split('@');
  return `${name.slice(0, 1)}***@${domain}`;
}

/** The key text of an account key record, as the page reads it. */
export function keyText(k: AccountKey): string {
  for (const f of ['key', 'api_key', 'token']) {
    const v = k[f];
    if (typeof v === 'string' && v.trim()) return v.trim();
  }
  return '';
}

function parseJson(r: RecordedRequest): Record<string, unknown> | undefined {
  try {
    const v = JSON.parse(r.body.toString('utf8')) as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}

function bearer(r: RecordedRequest): string {
  const m = /^Bearer\s+(.+)$/i.exec(r.headers['authorization'] ?? '');
  return m ? m[1]!.trim() : '';
}

export class AccountService implements KitModule {
  readonly name = 'account';
  private readonly initial: AccountOptions;
  readonly accountPath: string;
  readonly gatewayPath: string;

  private email!: string;
  private password!: string;
  private user!: AccountUser;
  private keys!: AccountKey[];
  private groups!: AccountGroup[];
  private models!: Map<string, { entries: ModelEntry[]; shape?: ModelListShape; status?: number }>;
  private twoFactorCode!: string | null;
  private maskedEmail!: string | null | undefined;
  private tokenLifetime!: number | null;
  private envelope!: EnvelopeStyle;
  private keysShape!: ListShape;
  private groupsShape!: ListShape;
  private modelsShape!: ModelListShape;
  private rotate!: boolean;
  private refreshSendsUser!: boolean;
  private wrongCodeMessage!: string | null;
  private accessTokens!: Map<string, TokenState>;
  private refreshTokens!: Set<string>;
  private challenges!: Map<string, number>;
  private failures!: Map<AccountCall, ScriptedFailure & { left: number }>;
  private delays!: Map<AccountCall, { ms: number; left: number }>;
  private counters!: Record<AccountCall, number>;
  private issued!: { access: string[]; refresh: string[] };

  constructor(options: AccountOptions = {}) {
    this.initial = options;
    this.accountPath = options.accountPath ?? '/api/v1';
    this.gatewayPath = options.gatewayPath ?? '/v1';
    this.reset();
  }

  /** Back to the constructor's account; forgets tokens, scripts and counters. `kit.reset()` calls it. */
  reset(): void {
    const o = this.initial;
    this.email = o.email ?? o.user?.email ?? DEFAULTS.email;
    this.password = o.password ?? DEFAULTS.password;
    this.user = { ...DEFAULTS.user, email: this.email, ...o.user } as AccountUser;
    this.keys = structuredClone(o.keys ?? DEFAULTS.keys);
    this.groups = structuredClone(o.groups ?? DEFAULTS.groups);
    this.models = new Map(Object.entries(o.models ?? DEFAULTS.models).map(([k, entries]) => [k, { entries: [...entries] }]));
    this.twoFactorCode = o.twoFactorCode ?? null;
    this.maskedEmail = o.maskedEmail;
    this.tokenLifetime = o.tokenLifetime === undefined ? 3600 : o.tokenLifetime;
    this.envelope = 'code';
    this.keysShape = 'items';
    this.groupsShape = 'list';
    this.modelsShape = 'data';
    this.rotate = true;
    this.refreshSendsUser = false;
    this.wrongCodeMessage = '验证码错误';
    this.accessTokens = new Map();
    this.refreshTokens = new Set();
    this.challenges = new Map();
    this.failures = new Map();
    this.delays = new Map();
    this.counters = { login: 0, twoFactor: 0, refresh: 0, me: 0, keys: 0, groups: 0, logout: 0, models: 0 };
    this.issued = { access: [], refresh: [] };
  }

  // --- scripting ------------------------------------------------------------------------

  /** Sign-in e-mail and password. */
  setCredentials(email: string, password: string): this {
    this.email = email;
    this.password = password;
    this.user = { ...this.user, email };
    return this;
  }

  /** Merges fields into the user record that "/auth/me" and sign-in return. */
  setUser(fields: Partial<AccountUser>): this {
    this.user = { ...this.user, ...fields } as AccountUser;
    return this;
  }

  /** The user's `balance` (a number or a numeric text, or anything else to test odd values). */
  setBalance(balance: unknown): this {
    this.user = { ...this.user, balance };
    return this;
  }

  /** The account's key records, sent unchanged (so inactive, masked and duplicate keys go out as given). */
  setKeys(keys: AccountKey[], shape?: ListShape): this {
    this.keys = structuredClone(keys);
    if (shape) this.keysShape = shape;
    return this;
  }

  setGroups(groups: AccountGroup[], shape?: ListShape): this {
    this.groups = structuredClone(groups);
    if (shape) this.groupsShape = shape;
    return this;
  }

  /**
   * The gateway's model list for one key. `shape` overrides the default list shape for this key;
   * `status` makes the key's list fail with that HTTP status. A key with no list gets an empty one.
   */
  setModels(key: string, entries: ModelEntry[], options: { shape?: ModelListShape; status?: number } = {}): this {
    this.models.set(key, { entries: [...entries], ...options });
    return this;
  }

  /** Default shape of every model list (`data` unless set). */
  setModelListShape(shape: ModelListShape): this {
    this.modelsShape = shape;
    return this;
  }

  setEnvelope(style: EnvelopeStyle): this {
    this.envelope = style;
    return this;
  }

  /** Sign-in answers with a challenge; "/auth/login/2fa" then wants this code. null switches it off. */
  requireTwoFactor(code: string | null, options: { maskedEmail?: string | null } = {}): this {
    if (code !== null && !/^\d{6}$/.test(code)) throw new Error('the second-factor code must be six digits');
    this.twoFactorCode = code;
    if ('maskedEmail' in options) this.maskedEmail = options.maskedEmail;
    return this;
  }

  /** Error text of a wrong code (401); null sends an error record without any message. */
  setWrongCodeMessage(message: string | null): this {
    this.wrongCodeMessage = message;
    return this;
  }

  /** `expires_in` of tokens issued from now on (null leaves the field out). */
  setTokenLifetime(seconds: number | null): this {
    this.tokenLifetime = seconds;
    return this;
  }

  /** Every access token issued so far stops working `seconds` from now (0: at once). */
  expireAccessTokenIn(seconds: number): this {
    const at = Date.now() + seconds * 1000;
    for (const t of this.accessTokens.values()) t.expiresAt = Math.min(t.expiresAt, at);
    return this;
  }

  /**
   * Renewal policy: `rotate` (default true) issues a new refresh token and retires the old one;
   * false leaves `refresh_token` out of the answer and keeps the old one valid. `sendUser`
   * (default false) adds the user record.
   */
  setRefreshPolicy(policy: { rotate?: boolean; sendUser?: boolean }): this {
    if (policy.rotate !== undefined) this.rotate = policy.rotate;
    if (policy.sendUser !== undefined) this.refreshSendsUser = policy.sendUser;
    return this;
  }

  /** The next `times` (default 1) calls of `call` fail as described. */
  failNext(call: AccountCall, status = 500, failure: Omit<ScriptedFailure, 'status'> = {}): this {
    this.failures.set(call, { ...failure, status, left: failure.times ?? 1 });
    return this;
  }

  /** The next `times` (default 1) answers to `call` leave `ms` late (counted when they arrive). */
  delayNext(call: AccountCall, ms: number, times = 1): this {
    this.delays.set(call, { ms, left: times });
    return this;
  }

  /** Calls served per endpoint (scripted failures included). */
  get counts(): Readonly<Record<AccountCall, number>> {
    return { ...this.counters };
  }

  /** Renewals served. */
  get renewals(): number {
    return this.counters.refresh;
  }

  /** Tokens issued so far, oldest first. */
  get issuedTokens(): { access: readonly string[]; refresh: readonly string[] } {
    return { access: [...this.issued.access], refresh: [...this.issued.refresh] };
  }

  /** Whether a refresh token would still be accepted. */
  isRefreshTokenValid(t: string): boolean {
    return this.refreshTokens.has(t);
  }

  /** Issues tokens without a sign-in, e.g. to seed a saved session. */
  issueTokens(): { access_token: string; refresh_token: string; expires_in: number | null } {
    const access = this.newAccessToken();
    return { access_token: access, refresh_token: this.newRefreshToken(), expires_in: this.tokenLifetime };
  }

  /** Sign-in details for people and ready lines. */
  get credentials(): { email: string; password: string; twoFactorCode: string | null } {
    return { email: this.email, password: this.password, twoFactorCode: this.twoFactorCode };
  }

  // --- wire -----------------------------------------------------------------------------

  install({ route }: ModuleApi): void {
    const a = this.accountPath;
    const serve = (call: AccountCall, fn: (r: RecordedRequest) => Answer) => ({ request }: { request: RecordedRequest }) => {
      this.counters[call]++;
      const failed = this.takeFailure(call);
      const answer = failed ?? fn(request);
      const delay = this.delays.get(call);
      if (!delay) return answer;
      if (--delay.left <= 0) this.delays.delete(call);
      return { ...answer, delayMs: delay.ms };
    };
    route({ name: 'account:login', method: 'POST', path: `${a}/auth/login`, handler: serve('login', (r) => this.login(r)) });
    route({ name: 'account:2fa', method: 'POST', path: `${a}/auth/login/2fa`, handler: serve('twoFactor', (r) => this.twoFactor(r)) });
    route({ name: 'account:refresh', method: 'POST', path: `${a}/auth/refresh`, handler: serve('refresh', (r) => this.refresh(r)) });
    route({ name: 'account:me', method: 'GET', path: `${a}/auth/me`, handler: serve('me', (r) => this.authed(r, () => this.ok(this.user))) });
    route({ name: 'account:keys', method: 'GET', path: `${a}/keys`, handler: serve('keys', (r) => this.authed(r, () => this.ok(this.list(this.keys, this.keysShape)))) });
    route({
      name: 'account:groups',
      method: 'GET',
      path: `${a}/groups/available`,
      handler: serve('groups', (r) => this.authed(r, () => this.ok(this.list(this.groups, this.groupsShape)))),
    });
    route({ name: 'account:logout', method: 'POST', path: `${a}/auth/logout`, handler: serve('logout', (r) => this.logout(r)) });
    route({ name: 'gateway:models', method: 'GET', path: `${this.gatewayPath}/models`, handler: serve('models', (r) => this.modelList(r)) });
    const control = this.initial.controlPath;
    if (control) {
      route({ name: 'account:state', method: 'GET', path: `${control}/state`, handler: () => ({ json: { counts: this.counts, issued: this.issuedTokens, credentials: this.credentials } }) });
      route({ name: 'account:script', method: 'POST', prefix: `${control}/`, handler: ({ request }) => this.script(request, control) });
    }
  }

  private script(r: RecordedRequest, control: string): Answer {
    const method = r.path.split('?', 1)[0]!.slice(control.length + 1);
    if (!(SCRIPT_METHODS as readonly string[]).includes(method)) return { status: 404, json: { error: `no scripting method ${method}` } };
    let args: unknown;
    try {
      args = r.body.length ? JSON.parse(r.body.toString('utf8')) : [];
    } catch {
      return { status: 400, json: { error: 'the body must be a JSON array of arguments' } };
    }
    if (!Array.isArray(args)) return { status: 400, json: { error: 'the body must be a JSON array of arguments' } };
    try {
      (this[method as (typeof SCRIPT_METHODS)[number]] as (...a: unknown[]) => unknown)(...args);
    } catch (e) {
      return { status: 400, json: { error: (e as Error).message } };
    }
    return { json: { ok: true } };
  }

  private takeFailure(call: AccountCall): Answer | undefined {
    const f = this.failures.get(call);
    if (!f) return undefined;
    if (--f.left <= 0) this.failures.delete(call);
    const status = f.status ?? 500;
    if (f.text !== undefined) return { status, body: f.text };
    if (f.json !== undefined) return { status, json: f.json };
    return this.error(status, f.message ?? 'internal server error');
  }

  private ok(data: unknown): Answer {
    switch (this.envelope) {
      case 'code':
        return { json: { code: 0, message: 'ok', data } };
      case 'text-code':
        return { json: { code: '0', data } };
      case 'bare':
        return { json: data };
    }
  }

  private error(status: number, message: string | null): Answer {
    return { status, json: message === null ? { code: status } : { code: status, message } };
  }

  private list<T>(items: T[], shape: ListShape): unknown {
    return shape === 'list' ? items : { items, total: items.length, page: 1, page_size: 100 };
  }

  private newAccessToken(): string {
    const t = token('at_');
    const life = this.tokenLifetime || 3600;
    this.accessTokens.set(t, { expiresAt: Date.now() + life * 1000 });
    this.issued.access.push(t);
    return t;
  }

  private newRefreshToken(): string {
    const t = token('rt_');
    this.refreshTokens.add(t);
    this.issued.refresh.push(t);
    return t;
  }

  private tokenResponse(withUser: boolean, refresh: string | undefined): Record<string, unknown> {
    return {
      access_token: this.newAccessToken(),
      ...(refresh !== undefined ? { refresh_token: refresh } : {}),
      token_type: 'Bearer',
      ...(this.tokenLifetime !== null ? { expires_in: this.tokenLifetime } : {}),
      ...(withUser ? { user: this.user } : {}),
    };
  }

  private login(r: RecordedRequest): Answer {
    const body = parseJson(r);
    const email = typeof body?.email === 'string' ? body.email.trim() : '';
    const password = typeof body?.password === 'string' ? body.password : '';
    if (!email || !password) return this.error(400, '请输入邮箱和密码');
    if (email.toLowerCase() !== this.email.toLowerCase() || !sameText(password, this.password)) return this.error(401, '邮箱或密码错误');
    if (this.twoFactorCode !== null) {
      const temp = token('tmp_');
      this.challenges.set(temp, Date.now() + 5 * 60_000);
      const masked = this.maskedEmail === undefined ? maskEmail(this.email) : this.maskedEmail;
      return this.ok({ requires_2fa: true, temp_token: temp, ...(masked !== null ? { user_email_masked: masked } : {}) });
    }
    return this.ok(this.tokenResponse(true, this.newRefreshToken()));
  }

  private twoFactor(r: RecordedRequest): Answer {
    const body = parseJson(r);
    const temp = typeof body?.temp_token === 'string' ? body.temp_token : '';
    const code = typeof body?.totp_code === 'string' ? body.totp_code.trim() : '';
    const expires = this.challenges.get(temp);
    if (expires === undefined || expires < Date.now()) {
      this.challenges.delete(temp);
      return this.error(401, '登录已过期，请重新登录');
    }
    if (this.twoFactorCode === null || !sameText(code, this.twoFactorCode)) return this.error(401, this.wrongCodeMessage);
    // A challenge signs in once; a wrong code leaves it open for another try.
    this.challenges.delete(temp);
    return this.ok(this.tokenResponse(true, this.newRefreshToken()));
  }

  private refresh(r: RecordedRequest): Answer {
    const body = parseJson(r);
    const old = typeof body?.refresh_token === 'string' ? body.refresh_token : '';
    if (!this.refreshTokens.has(old)) return this.error(401, '刷新令牌无效或已过期');
    let next: string | undefined;
    if (this.rotate) {
      this.refreshTokens.delete(old);
      next = this.newRefreshToken();
    }
    return this.ok(this.tokenResponse(this.refreshSendsUser, next));
  }

  private checkAccess(r: RecordedRequest): Answer | undefined {
    const t = bearer(r);
    if (!t) return this.error(401, '未登录');
    const state = this.accessTokens.get(t);
    if (!state) return this.error(401, '访问令牌无效');
    if (state.expiresAt <= Date.now()) return this.error(401, '访问令牌已过期');
    return undefined;
  }

  private authed(r: RecordedRequest, fn: () => Answer): Answer {
    return this.checkAccess(r) ?? fn();
  }

  private logout(r: RecordedRequest): Answer {
    const refused = this.checkAccess(r);
    if (refused) return refused;
    this.accessTokens.delete(bearer(r));
    const body = parseJson(r);
    if (typeof body?.refresh_token === 'string') this.refreshTokens.delete(body.refresh_token);
    return this.ok(null);
  }

  /** Keys the gateway accepts: the account's active, unmasked keys, and any key given a model list. */
  private knownKey(k: string): boolean {
    if (this.models.has(k)) return true;
    return this.keys.some((rec) => keyText(rec) === k && !k.includes('...') && (rec.status === undefined || rec.status === 'active'));
  }

  private modelList(r: RecordedRequest): Answer {
    const k = bearer(r);
    if (!k || !this.knownKey(k)) {
      return { status: 401, json: { error: { message: 'Invalid API key', type: 'invalid_request_error', code: 'invalid_api_key' } } };
    }
    const entry = this.models.get(k) ?? { entries: [] };
    if (entry.status !== undefined && (entry.status < 200 || entry.status > 299)) {
      return { status: entry.status, json: { error: { message: 'upstream model list unavailable', type: 'server_error' } } };
    }
    const entries = entry.entries.map((m) => (typeof m === 'string' && (entry.shape ?? this.modelsShape) === 'data' ? { id: m, object: 'model', owned_by: 'velmora' } : m));
    switch (entry.shape ?? this.modelsShape) {
      case 'data':
        return { json: { object: 'list', data: entries } };
      case 'models':
        return { json: { models: entries } };
      case 'list':
        return { json: entries };
    }
  }
}

export function createAccountService(options?: AccountOptions): AccountService {
  return new AccountService(options);
}

/**
 * For `cli.ts --module`: tester@example.com / test-password, one key "sk-test-key-1" with four
 * models, scripting over HTTP under "/__account".
 */
const defaultAccount = createAccountService({ controlPath: '/__account' });
export default defaultAccount;
