export type ApiFormat = 'openai' | 'gemini';
export type ModelCapability = 'image' | 'video' | 'text' | 'audio';
/** "<channel id>::<model name>", or a bare model name. */
export type ModelRef = string;
export type VideoProfile = 'quantized' | 'manga' | 'four-step' | 'enhanced' | 'standard';

export interface ChannelModel {
  name: string;
  capability: ModelCapability;
  /** Request script; absent or empty means the built-in request. */
  script?: string;
}

export interface AiChannel {
  id: string;
  name: string;
  baseUrl: string;
  /** The first of `apiKeys`, or empty. */
  apiKey: string;
  /** Failover order. */
  apiKeys: string[];
  apiFormat: ApiFormat;
  models: ChannelModel[];
  managedVideoProfile?: VideoProfile;
}

export interface AiConfig {
  channelMode: 'local';
  baseUrl: string;
  apiKey: string;
  apiFormat: ApiFormat;
  channels: AiChannel[];
  models: ModelRef[];
  model: ModelRef;
  imageModel: ModelRef;
  videoModel: ModelRef;
  textModel: ModelRef;
  audioModel: ModelRef;
  audioVoice: string;
  audioFormat: string;
  audioSpeed: string;
  audioInstructions: string;
  videoSeconds: string;
  vquality: string;
  videoGenerateAudio: string;
  videoWatermark: string;
  h3Variant: string;
  systemPrompt: string;
  reasoningEffort: string;
  quality: string;
  size: string;
  background: string;
  count: string;
  canvasImageCount: string;
}

export interface WebdavSettings {
  url: string;
  username: string;
  password: string;
  directory: string;
  lastSyncedAt: string;
}

/** An `AiConfig` bound to one channel and one of its keys, with the bare model name. */
export type RequestConfig = AiConfig;
