// Client of the maker's account service and of the gateway's per-key model list. Every request
// leaves through the host's fetch unless a test hands in its own.
import { transportFailureText } from '../ai/apiErrors';
import { gatewayBaseUrl as gatewayBase } from '../ai/defaults';
import { canonicalModelName, classifyModelCapability } from '../ai/modelRouting';
import type { ChannelModel, ModelCapability } from '../ai/types';
import { accountBaseUrl, registerUrl } from '../app/deployment';
import { readRuntimeSetting } from '../app/runtimeConfig';
import { shellFetch } from '../shell/shellFetch';

export type AccountUser = Record<string, unknown> & { id?: string | number; email?: string; username?: string; balance?: number | string };
export type AccountKey = Record<string, unknown> & { key?: string };
export type AccountGroup = Record<string, unknown>;

export interface TokenResponse {
  access_token: string;
  refresh_token?: string;
  expires_in?: number;
  user: AccountUser;
}
export interface TwoFactorChallenge {
  requires_2fa: true;
  temp_token: string;
  user_email_masked?: string;
}
export interface KeyModels {
  key: AccountKey;
  models: ChannelModel[];
}

export class VelmoraRequestError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'VelmoraRequestError';
    this.status = status;
  }
}

export type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

/** Where requests go and how they leave. */
export interface AccountTransport {
  fetch: FetchFn;
  accountBaseUrl(): string;
  gatewayBaseUrl(): string;
}

const trimSlashes = (url: string) => url.trim().replace(/\/+$/, '');

/** The runtime setting is the full API base; the deployment host gets "/api/v1" appended. */
export function accountServiceBaseUrl(): string {
  const runtime = readRuntimeSetting('ACCOUNT_SERVICE_BASE_URL');
  if (runtime) return trimSlashes(runtime);
  const base = trimSlashes(accountBaseUrl);
  return /\/api\/v1$/i.test(base) ? base : `${base}/api/v1`;
}

/** The maker's registration page; the test build's runtime setting points it elsewhere. */
export function registrationPageUrl(): string {
  return readRuntimeSetting('REGISTER_URL') || registerUrl;
}

export const defaultTransport: AccountTransport = {
  fetch: (input, init) => shellFetch(input, init),
  accountBaseUrl: accountServiceBaseUrl,
  gatewayBaseUrl: gatewayBase,
};

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const nonBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

export function accountErrorMessage(body: unknown, fallback: string): string {
  if (!isRecord(body)) return fallback;
  const { error } = body;
  if (nonBlank(error)) return error;
  if (isRecord(error) && nonBlank(error.message)) return error.message;
  for (const field of ['message', 'msg', 'detail']) {
    if (nonBlank(body[field])) return body[field] as string;
  }
  return fallback;
}

/** Sends through the transport; a service that cannot be reached fails with the user's own text. */
async function send(transport: AccountTransport, url: string, init: RequestInit): Promise<Response> {
  try {
    return await transport.fetch(url, init);
  } catch (error) {
    const text = transportFailureText(error);
    throw text ? new VelmoraRequestError(text, 0) : error;
  }
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!text.trim()) return text;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

export async function accountRequest<T = unknown>(path: string, init: RequestInit = {}, accessToken?: string, transport: AccountTransport = defaultTransport): Promise<T> {
  const headers = new Headers(init.headers);
  headers.set('Accept', 'application/json');
  if (init.body !== undefined && init.body !== null && !headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
  if (accessToken) headers.set('Authorization', `Bearer ${accessToken}`);
  const response = await send(transport, `${transport.accountBaseUrl()}${path}`, { method: init.method, body: init.body, headers });
  const body = await readBody(response);
  if (response.status < 200 || response.status > 299) {
    throw new VelmoraRequestError(accountErrorMessage(body, `Velmora 请求失败（HTTP ${response.status}）`), response.status);
  }
  if (isRecord(body) && 'code' in body) {
    if (body.code !== 0 && body.code !== '0') throw new VelmoraRequestError(accountErrorMessage(body, 'Velmora 请求失败'), response.status);
    return body.data as T;
  }
  return body as T;
}

export function isTwoFactorChallenge(response: unknown): response is TwoFactorChallenge {
  return isRecord(response) && response.requires_2fa === true;
}

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });

/** The seven account calls, bound to one transport. */
export function createAccountClient(transport: AccountTransport = defaultTransport) {
  const request = <T>(path: string, init: RequestInit, token?: string) => accountRequest<T>(path, init, token, transport);
  return {
    transport,
    loginWithPassword: (email: string, password: string) =>
      request<TokenResponse | TwoFactorChallenge>('/auth/login', post({ email: email.trim(), password })),
    completeTwoFactorLogin: (tempToken: string, code: string) =>
      request<TokenResponse>('/auth/login/2fa', post({ temp_token: tempToken, totp_code: code.trim() })),
    refreshAccessToken: (refreshToken: string) =>
      request<Omit<TokenResponse, 'user'> & { user?: AccountUser }>('/auth/refresh', post({ refresh_token: refreshToken })),
    fetchCurrentUser: (accessToken: string) => request<AccountUser>('/auth/me', { method: 'GET' }, accessToken),
    fetchAccountKeys: (accessToken: string) => request<unknown>('/keys?page=1&page_size=100', { method: 'GET' }, accessToken),
    fetchAvailableGroups: (accessToken: string) => request<unknown>('/groups/available', { method: 'GET' }, accessToken),
    logoutSession: async (accessToken: string, refreshToken: string) => {
      await request<unknown>('/auth/logout', post({ refresh_token: refreshToken }), accessToken);
    },
    loadAccountKeys: (accessToken: string, userId: unknown) => loadAccountKeys(accessToken, userId, transport),
    fetchKeyModels: (key: AccountKey) => fetchKeyModels(key, transport),
    fetchModelsForKeys: (keys: AccountKey[]) => fetchModelsForKeys(keys, transport),
  };
}
export type AccountClient = ReturnType<typeof createAccountClient>;

const listOf = (answer: unknown): unknown[] => (Array.isArray(answer) ? answer : isRecord(answer) && Array.isArray(answer.items) ? answer.items : []);

export function keyTextOf(key: AccountKey): string {
  for (const field of ['key', 'api_key', 'token']) {
    if (nonBlank(key[field])) return (key[field] as string).trim();
  }
  return '';
}

export function filterUsableKeys(keys: readonly unknown[]): AccountKey[] {
  const taken = new Set<string>();
  const out: AccountKey[] = [];
  for (const entry of keys) {
    if (!isRecord(entry)) continue;
    if (entry.status !== undefined && entry.status !== null && entry.status !== 'active') continue;
    const text = keyTextOf(entry);
    if (!text || text.includes('...') || taken.has(text)) continue;
    taken.add(text);
    out.push({ ...entry, key: text });
  }
  return out;
}

export const noUsableKeyMessage = 'Velmora 账号下没有可用 API Key，请先在后台创建并启用 Key';

/** A key item the page no longer uses; removed wherever it is still found. */
export function legacyKeyItem(userId: unknown): string {
  return `velmora_canvas_api_key:${String(userId ?? '')}`;
}

function removeLegacyKeyItem(userId: unknown) {
  try {
    globalThis.localStorage?.removeItem(legacyKeyItem(userId));
  } catch {
    // No storage: nothing to remove.
  }
}

export async function loadAccountKeys(accessToken: string, userId: unknown, transport: AccountTransport = defaultTransport): Promise<AccountKey[]> {
  removeLegacyKeyItem(userId);
  const client = createAccountClient(transport);
  const [keysAnswer, groupsAnswer] = await Promise.all([
    client.fetchAccountKeys(accessToken),
    client.fetchAvailableGroups(accessToken).catch(() => []),
  ]);
  const groupNames = new Map<string, string>();
  for (const group of listOf(groupsAnswer)) {
    if (!isRecord(group) || group.id === undefined || group.id === null) continue;
    const name = [group.display_name, group.name, group.label].find(nonBlank);
    if (name) groupNames.set(String(group.id), name.trim());
  }
  const keys = filterUsableKeys(listOf(keysAnswer)).map((key) => {
    const ids: unknown[] = Array.isArray(key.group_ids) ? [...key.group_ids] : [];
    if (key.group_id !== undefined && key.group_id !== null) ids.push(key.group_id);
    const names: string[] = [];
    for (const id of ids) {
      const name = groupNames.get(String(id));
      if (name && !names.includes(name)) names.push(name);
    }
    if (names.length === 0) return key;
    const ownNames = Array.isArray(key.group_names) && key.group_names.length > 0 ? key.group_names : names;
    return { ...key, group_name: nonBlank(key.group_name) ? key.group_name : names[0], group_names: ownNames };
  });
  if (keys.length === 0) throw new VelmoraRequestError(noUsableKeyMessage, 422);
  return keys;
}

const labelCapabilities: ReadonlyArray<[ModelCapability, readonly string[]]> = [
  ['video', ['video', 'videogeneration', 'videogenerations', 'movie']],
  ['image', ['image', 'images', 'imagetext', 'imagegeneration']],
  ['audio', ['audio', 'speech', 'tts', 'music']],
  ['text', ['text', 'chat', 'llm', 'language']],
];

export function capabilityFromLabel(label: string): ModelCapability | undefined {
  const key = label.trim().toLowerCase().replace(/[\s_-]/g, '');
  return labelCapabilities.find(([, words]) => words.includes(key))?.[0];
}

const firstText = (record: Record<string, unknown>, fields: readonly string[]) => {
  for (const f of fields) if (typeof record[f] === 'string') return record[f] as string;
  return '';
};

/** Model entries of a gateway answer: canonical unique names with their kind. */
export function parseModelList(body: unknown): ChannelModel[] {
  const listed = isRecord(body) && 'data' in body ? body.data : body;
  const entries = Array.isArray(listed) ? listed : isRecord(listed) && Array.isArray(listed.models) ? listed.models : [];
  const taken = new Set<string>();
  const out: ChannelModel[] = [];
  for (const entry of entries) {
    const record = isRecord(entry) ? entry : undefined;
    const raw = typeof entry === 'string' ? entry : record ? firstText(record, ['id', 'name', 'model']) : '';
    const name = canonicalModelName(raw.trim().replace(/^models\//i, ''));
    if (!name || taken.has(name)) continue;
    taken.add(name);
    const label = record ? firstText(record, ['capability', 'type', 'modality', 'category']) : '';
    out.push({ name, capability: capabilityFromLabel(label) ?? classifyModelCapability(name) });
  }
  return out;
}

export async function fetchKeyModels(key: AccountKey, transport: AccountTransport = defaultTransport): Promise<ChannelModel[]> {
  const response = await send(transport, `${trimSlashes(transport.gatewayBaseUrl())}/models`, {
    method: 'GET',
    headers: { Accept: 'application/json', Authorization: `Bearer ${keyTextOf(key)}` },
  });
  if (response.status < 200 || response.status > 299) throw new VelmoraRequestError(`模型列表请求失败（HTTP ${response.status}）`, response.status);
  const text = await response.text();
  if (!text.trim()) return [];
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return [];
  }
  return parseModelList(body);
}

export async function fetchModelsForKeys(keys: readonly AccountKey[], transport: AccountTransport = defaultTransport): Promise<KeyModels[]> {
  const lists = await Promise.all(keys.map((key) => fetchKeyModels(key, transport).catch(() => [] as ChannelModel[])));
  return keys.map((key, i) => ({ key, models: lists[i] })).filter((entry) => entry.models.length > 0);
}
