import { gatewayBaseUrl as deploymentGateway, makerDomain as deploymentMakerDomain } from '../../config/deployment.json';
import { readRuntimeSetting } from '../app/runtimeConfig';
import type { AiChannel, AiConfig, ApiFormat, ChannelModel, WebdavSettings } from './types';

export const openAiPublicBaseUrl = 'https://api.openai.com/v1';
export const geminiPublicBaseUrl = 'https://generativelanguage.googleapis.com';
export const makerDomain: string = deploymentMakerDomain;

/** Words resellers put into channel names; removed by `cleanChannelName`. */
export const resellerWords: readonly string[] = ['reseller', 'proxy', 'relay', '中转', '代理', '转发', '官转', '逆向'];

/** The maker's OpenAI-format gateway; test builds may point it elsewhere through the runtime settings. */
export function gatewayBaseUrl(): string {
  const base = (readRuntimeSetting('GATEWAY_BASE_URL') || deploymentGateway).trim().replace(/\/+$/, '');
  return /\/v1$/i.test(base) ? base : `${base}/v1`;
}

export const builtInModelCatalogue: readonly ChannelModel[] = [
  { name: 'gpt-5.2', capability: 'text' },
  { name: 'gpt-5.3', capability: 'text' },
  { name: 'gpt-5.4', capability: 'text' },
  { name: 'gpt-5.5', capability: 'text' },
  { name: 'gpt-5.6', capability: 'text' },
  { name: 'gpt-image-2', capability: 'image' },
  { name: 'seedance-2.0', capability: 'video' },
  { name: 'seedance-2.5', capability: 'video' },
  { name: 'seedance-2.5-vip', capability: 'video' },
  { name: 'minimax_h3', capability: 'video' },
  { name: 'gpt-4o-audio-preview', capability: 'audio' },
  { name: 'gpt-4o-realtime-preview', capability: 'audio' },
  { name: 'gpt-4o-mini-tts', capability: 'audio' },
];

export function defaultBaseUrlFor(format: ApiFormat): string {
  return format === 'gemini' ? geminiPublicBaseUrl : openAiPublicBaseUrl;
}

export function normalizeApiFormat(value: unknown): ApiFormat {
  return value === 'gemini' ? 'gemini' : 'openai';
}

export function defaultChannel(): AiChannel {
  return {
    id: 'default',
    name: 'Tarnwick',
    baseUrl: gatewayBaseUrl(),
    apiKey: '',
    apiKeys: [],
    apiFormat: 'openai',
    models: builtInModelCatalogue.map((m) => ({ ...m })),
  };
}

export function defaultAiConfig(): AiConfig {
  const channel = defaultChannel();
  return {
    channelMode: 'local',
    baseUrl: channel.baseUrl,
    apiKey: '',
    apiFormat: 'openai',
    channels: [channel],
    models: channel.models.map((m) => `default::${m.name}`),
    model: 'default::gpt-image-2',
    imageModel: 'default::gpt-image-2',
    videoModel: 'default::seedance-2.0',
    textModel: 'default::gpt-5.5',
    audioModel: 'default::gpt-4o-mini-tts',
    audioVoice: 'alloy',
    audioFormat: 'mp3',
    audioSpeed: '1',
    audioInstructions: '',
    videoSeconds: '6',
    vquality: '720',
    videoGenerateAudio: 'true',
    videoWatermark: 'false',
    h3Variant: 'daily',
    systemPrompt: '',
    reasoningEffort: 'auto',
    quality: 'auto',
    size: '1:1',
    background: '',
    count: '1',
    canvasImageCount: '3',
  };
}

export function defaultWebdavSettings(): WebdavSettings {
  return { url: '', username: '', password: '', directory: 'endless-board', lastSyncedAt: '' };
}
