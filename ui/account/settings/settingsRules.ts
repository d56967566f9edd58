// Plain rules of the settings panel: key masking, the preference fields' normalising, the
// usable-channel test behind the Done toast, and the sync time's format.
import { normalizeAudioSpeed } from '../../ai/generationSettings';
import type { AiChannel, AiConfig } from '../../ai/types';
import { managedChannelPrefix } from '../accountChannels';

/** Shows who a key is without showing the key: short keys give nothing away. */
export function maskApiKey(key: string): string {
  if (!key) return '未读取到密钥';
  if (key.length <= 8) return '••••••••';
  return `${key.slice(0, 3)}••••••${key.slice(-4)}`;
}

/**
 * The default canvas image count: the absolute value floored, 3 for zero or no number, then 1 to
 * 15. Unlike a node's own count, "0" means "not set" here and gives the default.
 */
export function clampCanvasImageCount(text: unknown): string {
  const n = Math.floor(Math.abs(Number(typeof text === 'string' ? text.trim() : text)));
  const count = !Number.isFinite(n) || n === 0 ? 3 : n;
  return String(Math.min(15, Math.max(1, count)));
}

/** The normalised forms of the two fields that keep raw text while typed. */
export function settledPreferenceFields(config: Pick<AiConfig, 'canvasImageCount' | 'audioSpeed'>): Pick<AiConfig, 'canvasImageCount' | 'audioSpeed'> {
  return { canvasImageCount: clampCanvasImageCount(config.canvasImageCount), audioSpeed: normalizeAudioSpeed(config.audioSpeed) };
}

const hasKey = (channel: AiChannel) => channel.apiKeys.some((k) => k.trim() !== '');

/** A channel a run could use: an address, a key and a model. */
export const isUsableChannel = (channel: AiChannel): boolean => channel.baseUrl.trim() !== '' && hasKey(channel) && channel.models.length > 0;

/** The channels the account manages (the others are left from earlier, local set-ups). */
export const managedChannels = (config: Pick<AiConfig, 'channels'>): AiChannel[] => config.channels.filter((c) => c.id.startsWith(managedChannelPrefix));

export interface ChannelSummary {
  channels: number;
  keys: number;
  models: number;
}

export function channelSummary(config: Pick<AiConfig, 'channels'>): ChannelSummary {
  const managed = managedChannels(config);
  return {
    channels: managed.length,
    keys: managed.reduce((sum, c) => sum + c.apiKeys.length, 0),
    models: managed.reduce((sum, c) => sum + c.models.length, 0),
  };
}

/** The toast Done shows, or null when no channel is usable yet (the continue flag then stays). */
export function doneToastKey(config: Pick<AiConfig, 'channels'>, promptContinue: boolean): 'config.savedContinue' | 'config.saved' | null {
  if (!config.channels.some(isUsableChannel)) return null;
  return promptContinue ? 'config.savedContinue' : 'config.saved';
}

/** A sync time in the interface language: two-digit month, day, hour and minute. */
export function formatSyncTime(iso: string, language: string): string {
  const date = new Date(iso);
  if (!iso || Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString(language, { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' });
}
