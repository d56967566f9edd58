// Turns the account's keys and their model lists into the AI configuration's channels. After a
// sync the configuration holds exactly the account's channels.
import type { StoreApi } from 'zustand';

import type { AiConfigStoreState } from '../ai/aiConfigStore';
import { useAiConfigStore } from '../ai/aiConfigStore';
import { gatewayBaseUrl } from '../ai/defaults';
import {
  collectModelRefs,
  cleanChannelName,
  formatModelRef,
  guessVideoProfile,
  isMinimaxH3Model,
  isSeedanceModel,
  modelNameOf,
  normalizeChannel,
  normalizeGatewayModels,
  normalizeModelRef,
} from '../ai/modelRouting';
import type { AiChannel, ChannelModel, ModelCapability, ModelRef } from '../ai/types';
import type { AccountKey, KeyModels } from './accountApi';
import { keyTextOf } from './accountApi';

export type AiConfigTarget = Pick<StoreApi<AiConfigStoreState>, 'getState'>;

const nonBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

export function hashKeyId(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h).toString(36);
}

/** Channels whose id starts with this are the account's; the others are local. */
export const managedChannelPrefix = 'velmora-key-';

export function managedChannelId(key: AccountKey, index: number): string {
  const own = key.id !== undefined && key.id !== null ? String(key.id).trim() : '';
  const part = (own || hashKeyId(keyTextOf(key))).replace(/[^A-Za-z0-9_-]/g, '-');
  return `${managedChannelPrefix}${part || index + 1}`;
}

export function managedChannelName(key: AccountKey, index: number): string {
  const groupNames = Array.isArray(key.group_names) ? key.group_names.find(nonBlank) : undefined;
  const raw = [key.group_name, key.channel_name, groupNames, key.name, key.label].find(nonBlank) ?? '';
  return cleanChannelName(raw, `Velmora 渠道 ${index + 1}`);
}

const hasWord = (name: string, ...words: string[]) => words.some((w) => name.includes(w));
const ofCapability = (c: ModelCapability) => (m: ChannelModel) => m.capability === c;

export function filterModelsByChannelName(name: string, models: unknown): ChannelModel[] {
  // Account data never brings a request script: scripts run as code in the page.
  const list = normalizeGatewayModels(models);
  const n = name.trim().toLowerCase();
  const lower = (m: ChannelModel) => m.name.toLowerCase();
  if (hasWord(n, 'minimax', 'h3')) return list.filter((m) => isMinimaxH3Model(m.name));
  if (n.includes('grok')) return list.filter((m) => m.capability === 'video' && lower(m).includes('grok'));
  if (n.includes('seedance') || /\bsd\b/.test(n)) return list.filter((m) => isSeedanceModel(m.name));
  if (hasWord(n, 'image', '生图', '创作专线') || /原生\s*4k/.test(n)) return list.filter(ofCapability('image'));
  if (hasWord(n, 'audio', '音频', '语音', 'tts')) return list.filter(ofCapability('audio'));
  if (hasWord(n, 'claude', 'anthropic')) return list.filter((m) => m.capability === 'text' && hasWord(lower(m), 'claude', 'anthropic'));
  if (hasWord(n, 'codex', 'openai', 'gpt'))
    return list.filter((m) => m.capability === 'text' && (hasWord(lower(m), 'gpt', 'openai') || /^o\d/.test(lower(m))));
  return list;
}

/** The channels for the given key-model list; one key-less "default" channel when it is empty. */
export function buildAccountChannels(keyModels: readonly KeyModels[], gateway: string): AiChannel[] {
  if (keyModels.length === 0) {
    return [normalizeChannel({ id: 'default', name: 'Tarnwick', baseUrl: gateway, apiKeys: [], apiFormat: 'openai', models: [] })];
  }
  const usedIds = new Set<string>();
  const nameCounts = new Map<string, number>();
  return keyModels.map(({ key, models }, i) => {
    const baseId = managedChannelId(key, i);
    let id = baseId;
    for (let n = 2; usedIds.has(id); n++) id = `${baseId}-${n}`;
    usedIds.add(id);
    const cleaned = managedChannelName(key, i);
    const seen = (nameCounts.get(cleaned) ?? 0) + 1;
    nameCounts.set(cleaned, seen);
    const name = seen > 1 ? `${cleaned} ${seen}` : cleaned;
    const keyText = keyTextOf(key);
    return normalizeChannel({
      id,
      name,
      baseUrl: gateway,
      apiKey: keyText,
      apiKeys: [keyText],
      apiFormat: 'openai',
      models: filterModelsByChannelName(name, models),
      managedVideoProfile: guessVideoProfile(name),
    });
  });
}

export function applyAccountChannels(keyModels: readonly KeyModels[], target: AiConfigTarget = useAiConfigStore, gateway = gatewayBaseUrl()): void {
  const channels = buildAccountChannels(keyModels, gateway);
  const refs = (capability: ModelCapability): ModelRef[] =>
    channels.flatMap((c) => c.models.filter((m) => m.capability === capability).map((m) => formatModelRef(c.id, m.name)));
  const pick = (name: string, capability: ModelCapability): ModelRef => {
    const list = refs(capability);
    return list.find((r) => r.endsWith(`::${name}`)) ?? list[0] ?? '';
  };
  const keep = (current: ModelRef, name: string, capability: ModelCapability): ModelRef => {
    const normalized = normalizeModelRef(current, channels);
    return normalized && refs(capability).includes(normalized) ? normalized : pick(name, capability);
  };

  const { config, updateConfig } = target.getState();
  const imageModel = keep(config.imageModel, 'gpt-image-2', 'image');
  const videoModel = keep(config.videoModel, 'seedance-2.0', 'video');
  const audioModel = keep(config.audioModel, 'gpt-4o-mini-tts', 'audio');
  const currentText = config.textModel ?? '';
  const textModel =
    /gpt-5\.[56]/i.test(modelNameOf(currentText)) && refs('text').includes(currentText) ? currentText : pick('gpt-5.5', 'text');
  const models = collectModelRefs(channels);
  const currentModel = normalizeModelRef(config.model, channels);
  const model = currentModel && models.includes(currentModel) ? currentModel : imageModel;

  updateConfig('channels', channels);
  updateConfig('models', models);
  updateConfig('baseUrl', gateway);
  updateConfig('apiKey', channels.flatMap((c) => c.apiKeys)[0] ?? '');
  updateConfig('apiFormat', 'openai');
  updateConfig('model', model);
  updateConfig('imageModel', imageModel);
  updateConfig('videoModel', videoModel);
  updateConfig('textModel', textModel);
  updateConfig('audioModel', audioModel);
}
