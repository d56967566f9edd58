// Model references, capability rules and the routing of a reference to request configurations.
import { t } from '../app/i18n';
import { randomId } from '../canvas-model/ids';
import { defaultAiConfig, defaultBaseUrlFor, normalizeApiFormat, resellerWords } from './defaults';
import type { AiChannel, AiConfig, ChannelModel, ModelCapability, ModelRef, RequestConfig, VideoProfile } from './types';

const separator = '::';
const capabilities: readonly ModelCapability[] = ['image', 'video', 'text', 'audio'];
const videoProfiles: readonly VideoProfile[] = ['quantized', 'manga', 'four-step', 'enhanced', 'standard'];

export function formatModelRef(channelId: string, model: string): ModelRef {
  return `${channelId}${separator}${model.trim()}`;
}

export function parseModelRef(ref: string): { channelId: string; model: string } | undefined {
  const at = ref.indexOf(separator);
  if (at < 0) return undefined;
  return { channelId: ref.slice(0, at), model: ref.slice(at + separator.length) };
}

export function modelNameOf(ref: string): string {
  const parsed = parseModelRef(ref);
  return parsed && parsed.model !== '' ? parsed.model : ref;
}

const canonicalAliases: Record<string, string> = {
  seedance20: 'seedance-2.0',
  seedance25: 'seedance-2.5',
  seedance25vip: 'seedance-2.5-vip',
  minimaxh3: 'minimax_h3',
};

export function canonicalModelName(name: string): string {
  const trimmed = name.trim();
  return canonicalAliases[trimmed.toLowerCase().replace(/[\s._-]/g, '')] ?? trimmed;
}

export function normalizeModelKey(ref: string): string {
  return modelNameOf(ref).trim().toLowerCase().replace(/[\s._-]+/g, '_');
}

const capabilityWords: ReadonlyArray<[ModelCapability, readonly string[]]> = [
  ['video', ['video', 'sora', 'veo', 'kling', 'wan', 'hailuo', 'seedance', 'sd2', 'seedance2', 'grok', 'minimax_h3', 'minimax-h3']],
  ['audio', ['audio', 'tts', 'speech', 'voice', 'music', 'sound']],
  ['image', ['seedream', 'gpt-image', 'nano-banana', 'image', 'dall-e', 'dalle', 'imagen', 'flux', 'sdxl', 'stable-diffusion', 'midjourney']],
];
const normalizedCapabilityWords = capabilityWords.map(([capability, words]) => [capability, words.map(normalizeModelKey)] as const);

export function classifyModelCapability(name: string): ModelCapability {
  const key = normalizeModelKey(name);
  for (const [capability, words] of normalizedCapabilityWords) {
    if (words.some((word) => key.includes(word))) return capability;
  }
  return 'text';
}

const isCapability = (value: unknown): value is ModelCapability => capabilities.includes(value as ModelCapability);

/** Model entries of a channel: canonical unique names, classified, scripts trimmed. */
export function normalizeChannelModels(list: unknown): ChannelModel[] {
  if (!Array.isArray(list)) return [];
  const taken = new Set<string>();
  const out: ChannelModel[] = [];
  for (const entry of list) {
    const plain = typeof entry === 'string';
    const record = !plain && entry && typeof entry === 'object' ? (entry as Record<string, unknown>) : undefined;
    const raw = plain ? entry : typeof record?.name === 'string' ? record.name : '';
    const name = canonicalModelName(raw);
    if (!name || taken.has(name)) continue;
    taken.add(name);
    const classified = classifyModelCapability(name);
    const capability = classified !== 'text' || plain ? classified : isCapability(record?.capability) ? record.capability : 'text';
    const model: ChannelModel = { name, capability };
    const script = typeof record?.script === 'string' ? record.script.trim() : '';
    if (script) model.script = script;
    out.push(model);
  }
  return out;
}

/**
 * Models as a gateway or the account lists them. Only name and capability are taken: request
 * scripts run as code in the page, so they never come from remote data.
 */
export function normalizeGatewayModels(list: unknown): ChannelModel[] {
  if (!Array.isArray(list)) return [];
  const stripped = list.map((entry) => {
    if (typeof entry === 'string') return entry;
    if (!entry || typeof entry !== 'object') return null;
    const { name, capability } = entry as Record<string, unknown>;
    return { name, capability };
  });
  return normalizeChannelModels(stripped);
}

export function normalizeApiKeys(apiKeys: unknown, apiKey?: unknown): string[] {
  const listed = Array.isArray(apiKeys)
    ? apiKeys.filter((k): k is string => typeof k === 'string')
    : typeof apiKeys === 'string'
      ? apiKeys.split(/[\r\n,]+/)
      : [];
  if (typeof apiKey === 'string') listed.push(apiKey);
  const out: string[] = [];
  for (const key of listed) {
    const trimmed = key.trim();
    if (trimmed && !out.includes(trimmed)) out.push(trimmed);
  }
  return out;
}

export function normalizeChannel(record: unknown): AiChannel {
  const r = record && typeof record === 'object' ? (record as Record<string, unknown>) : {};
  const apiFormat = normalizeApiFormat(r.apiFormat);
  const apiKeys = normalizeApiKeys(r.apiKeys, r.apiKey);
  const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
  const channel: AiChannel = {
    id: text(r.id) || randomId(),
    name: text(r.name) || t('config.channels.newName'),
    baseUrl: text(r.baseUrl) || defaultBaseUrlFor(apiFormat),
    apiKey: apiKeys[0] ?? '',
    apiKeys,
    apiFormat,
    models: normalizeChannelModels(r.models),
  };
  if (videoProfiles.includes(r.managedVideoProfile as VideoProfile)) channel.managedVideoProfile = r.managedVideoProfile as VideoProfile;
  return channel;
}

const offers = (channel: AiChannel, name: string) => channel.models.find((m) => m.name === name);

export function findChannelModel(config: Pick<AiConfig, 'channels'>, ref: ModelRef): { channel: AiChannel; model: ChannelModel } | undefined {
  const parsed = parseModelRef(ref);
  const name = canonicalModelName(parsed ? parsed.model : ref);
  if (!name) return undefined;
  const candidates = parsed ? config.channels.filter((c) => c.id === parsed.channelId).slice(0, 1) : config.channels;
  for (const channel of candidates) {
    const model = offers(channel, name);
    if (model) return { channel, model };
  }
  return undefined;
}

export function capabilityOfModelRef(config: Pick<AiConfig, 'channels'>, ref: ModelRef): ModelCapability | undefined {
  const found = findChannelModel(config, ref);
  if (!found) return undefined;
  const classified = classifyModelCapability(found.model.name);
  return classified !== 'text' ? classified : found.model.capability;
}

export function modelRefHasCapability(config: Pick<AiConfig, 'channels'>, ref: ModelRef, capability?: ModelCapability): boolean {
  if (!capability) return true;
  return capabilityOfModelRef(config, ref) === capability;
}

const defaultField = { image: 'imageModel', video: 'videoModel', audio: 'audioModel', text: 'textModel' } as const;

export function pickModelForCapability(config: AiConfig, ref: ModelRef, capability: ModelCapability): ModelRef {
  if (modelRefHasCapability(config, ref, capability)) return ref;
  const field = defaultField[capability] ?? 'textModel';
  if (modelRefHasCapability(config, config[field], capability)) return config[field];
  return defaultAiConfig()[field];
}

export function listModelRefs(config: AiConfig, capability?: ModelCapability): ModelRef[] {
  if (!capability) return config.models;
  return config.channels.flatMap((c) => c.models.filter((m) => m.capability === capability).map((m) => formatModelRef(c.id, m.name)));
}

export function modelScriptOf(config: Pick<AiConfig, 'channels'>, ref: ModelRef): string {
  return findChannelModel(config, ref)?.model.script?.trim() ?? '';
}

export function mediaCapabilityOf(config: Pick<AiConfig, 'channels'>, ref: ModelRef, fallback: ModelCapability = 'image'): ModelCapability {
  const capability = capabilityOfModelRef(config, ref);
  return capability && capability !== 'text' ? capability : fallback;
}

/** The channel a reference routes to; never another channel's keys. */
export function resolveChannel(config: AiConfig, ref: ModelRef): AiChannel {
  const parsed = parseModelRef(ref);
  const name = canonicalModelName(parsed ? parsed.model : ref);
  const found = parsed
    ? config.channels.find((c) => c.id === parsed.channelId)
    : config.channels.find((c) => !!name && !!offers(c, name));
  if (found) return found;
  if (config.channels.length > 0) return config.channels[0];
  return normalizeChannel({
    id: 'default',
    name: t('config.channels.defaultName'),
    baseUrl: config.baseUrl,
    apiKey: config.apiKey,
    apiFormat: config.apiFormat,
    models: (config.models ?? []).map(modelNameOf),
  });
}

/** One request configuration per key of the channel, in failover order. */
export function requestConfigsPerKey(config: AiConfig, ref: ModelRef): RequestConfig[] {
  const channel = resolveChannel(config, ref);
  const base: RequestConfig = {
    ...config,
    model: modelNameOf(ref || config.model),
    baseUrl: channel.baseUrl,
    apiFormat: channel.apiFormat,
  };
  if (channel.apiKeys.length === 0) return [{ ...base, apiKey: '' }];
  return channel.apiKeys.map((apiKey) => ({ ...base, apiKey }));
}

export function requestConfigFor(config: AiConfig, ref: ModelRef): RequestConfig {
  return requestConfigsPerKey(config, ref)[0];
}

export function isAiConfigReady(config: AiConfig, ref: ModelRef): boolean {
  if (!ref.trim()) return false;
  const channel = resolveChannel(config, ref);
  return channel.baseUrl.trim() !== '' && channel.apiKeys.length > 0;
}

export function joinApiUrl(baseUrl: string, path: string): string {
  const base = baseUrl.trim().replace(/\/+$/, '');
  return `${/\/v1$/i.test(base) ? base : `${base}/v1`}${path}`;
}

export function normalizeModelRef(ref: ModelRef, channels: readonly AiChannel[]): ModelRef {
  if (!ref || !ref.trim()) return '';
  const parsed = parseModelRef(ref);
  if (parsed) {
    const name = canonicalModelName(parsed.model);
    const channel = channels.find((c) => c.id === parsed.channelId);
    return channel && name && offers(channel, name) ? formatModelRef(channel.id, name) : '';
  }
  const name = canonicalModelName(ref);
  const channel = channels.find((c) => offers(c, name));
  return channel ? formatModelRef(channel.id, name) : name;
}

export function collectModelRefs(channels: readonly AiChannel[]): ModelRef[] {
  return [...new Set(channels.flatMap((c) => c.models.map((m) => formatModelRef(c.id, m.name))))];
}

export function isMinimaxH3Model(ref: ModelRef): boolean {
  return /^minimax_h3(_|$)/.test(normalizeModelKey(ref));
}

export function isSeedanceModel(ref: ModelRef): boolean {
  return modelNameOf(ref).trim().toLowerCase().startsWith('seedance');
}

export function isQuantizedH3Model(ref: ModelRef): boolean {
  return isMinimaxH3Model(ref) && /quant|lite|low|economy|量化/.test(modelNameOf(ref).toLowerCase());
}

export function guessVideoProfile(text: string): VideoProfile {
  const s = text.toLowerCase();
  if (/量化|quant|economy|低价/.test(s)) return 'quantized';
  if (/漫剧|manga|comic/.test(s)) return 'manga';
  if (/四步|4步|four.?step|4.?step/.test(s)) return 'four-step';
  if (/官方|增强|enhanc|official/.test(s)) return 'enhanced';
  return 'standard';
}

export function videoProfileOf(config: AiConfig, ref: ModelRef): VideoProfile {
  const channel = resolveChannel(config, ref);
  if (channel.managedVideoProfile) return channel.managedVideoProfile;
  if (isQuantizedH3Model(ref)) return 'quantized';
  return guessVideoProfile(`${channel.name} ${modelNameOf(ref)}`);
}

export function parseBoolFlag(value: unknown, fallback: boolean): boolean {
  if (value === undefined || value === null || value === '') return fallback;
  return value === 'true';
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A Latin word is whole between non-letters; Chinese has no spaces between words, so there a
// word is whole when no Latin letter or digit touches it.
const latinWord = /[A-Za-z0-9]/;
const wholeWord = (word: string) =>
  latinWord.test(word)
    ? `(?<![\\p{L}\\p{N}])${escapeRegExp(word)}(?![\\p{L}\\p{N}])`
    : `(?<![A-Za-z0-9])${escapeRegExp(word)}(?![A-Za-z0-9])`;
const resellerPattern = new RegExp(resellerWords.map(wholeWord).join('|'), 'giu');

export function cleanChannelName(name: string, fallback = 'Velmora 渠道'): string {
  const cleaned = name
    .replace(resellerPattern, ' ')
    .replace(/[|/]+/g, ' ')
    .replace(/\s+/g, ' ')
    .replace(/^[\s._:-]+|[\s._:-]+$/g, '');
  return cleaned || fallback;
}

/** The "Velmora API |" head that account channels carry before their own name. */
export const channelGroupPrefix = /^\s*velmora\s*(?:api|ai)\s*\|/i;

export function modelRefLabel(config: AiConfig, ref: ModelRef): string {
  const parsed = parseModelRef(ref);
  if (!parsed) return ref;
  const model = modelNameOf(ref);
  const channel = config.channels.find((c) => c.id === parsed.channelId);
  if (!channel) return model;
  const label = channelGroupPrefix.test(channel.name) ? cleanChannelName(channel.name.replace(channelGroupPrefix, '')) : channel.name;
  return `${model}（${label}）`;
}
