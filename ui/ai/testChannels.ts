// Channels for tests: one key, OpenAI format, the given models (video unless said otherwise).
import type { AiChannel, ModelCapability, VideoProfile } from './types';

export function testChannel(id: string, name: string, models: Array<string | [string, ModelCapability]>, profile?: VideoProfile): AiChannel {
  return {
    id,
    name,
    baseUrl: 'https://gw.example/v1',
    apiKey: 'k',
    apiKeys: ['k'],
    apiFormat: 'openai',
    models: models.map((m) => (typeof m === 'string' ? { name: m, capability: 'video' as const } : { name: m[0], capability: m[1] })),
    ...(profile ? { managedVideoProfile: profile } : {}),
  };
}
