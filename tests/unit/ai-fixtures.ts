// Configurations for running the AI clients against the server kit.
import { defaultAiConfig } from '../../ui/ai/defaults';
import { normalizeChannelModels } from '../../ui/ai/modelRouting';
import type { AiChannel, AiConfig, ApiFormat, ChannelModel, VideoProfile } from '../../ui/ai/types';

export interface ChannelFields {
  id: string;
  name?: string;
  baseUrl: string;
  keys?: string[];
  format?: ApiFormat;
  models: (string | ChannelModel)[];
  profile?: VideoProfile;
}

export function channel(fields: ChannelFields): AiChannel {
  const keys = fields.keys ?? ['sk-1'];
  return {
    id: fields.id,
    name: fields.name ?? fields.id,
    baseUrl: fields.baseUrl,
    apiKey: keys[0] ?? '',
    apiKeys: keys,
    apiFormat: fields.format ?? 'openai',
    models: normalizeChannelModels(fields.models),
    ...(fields.profile ? { managedVideoProfile: fields.profile } : {}),
  };
}

export function configWith(channels: AiChannel[], fields: Partial<AiConfig> = {}): AiConfig {
  return { ...defaultAiConfig(), channels, systemPrompt: '', ...fields };
}

export const pngDataUrl = (name = 'a') =>
  // a 1x1 PNG; the name only varies the id
  ({
    id: `ref-${name}`,
    name: `${name}.png`,
    type: 'image/png',
    dataUrl:
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  });
