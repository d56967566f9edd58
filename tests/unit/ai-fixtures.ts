// Configurations for running the AI clients against the server kit.
import { defaultAiConfig } from '../../ui/ai/defaults';
import { normalizeChannelModels } from '../../ui/ai/modelRouting';
import type { AiChannel, AiConfig, ApiFormat, ChannelModel, VideoProfile } from '../../ui/ai/types';

export interface ChannelSpec {
  id: string;
  name?: string;
  baseUrl: string;
  keys?: string[];
  format?: ApiFormat;
  models: (string | ChannelModel)[];
  profile?: VideoProfile;
}

export function channel(spec: ChannelSpec): AiChannel {
  const keys = spec.keys ?? ['sk-1'];
  return {
    id: spec.id,
    name: spec.name ?? spec.id,
    baseUrl: spec.baseUrl,
    apiKey: keys[0] ?? '',
    apiKeys: keys,
    apiFormat: spec.format ?? 'openai',
    models: normalizeChannelModels(spec.models).map((m, i) => {
      const given = spec.models[i];
      return typeof given === 'object' && given.script ? { ...m, script: given.script } : m;
    }),
    ...(spec.profile ? { managedVideoProfile: spec.profile } : {}),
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
