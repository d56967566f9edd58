// Text to speech through an OpenAI-format "/audio/speech" endpoint, and the storing of its
// result in the media store.
import { t } from '../app/i18n';
import { shellFetch } from '../app/shell/shellFetch';
import type { StoredMedia } from '../canvas-model/types';
import { audioMimeType, normalizeAudioFormat, normalizeAudioSpeed, normalizeAudioVoice } from './generationSettings';
import { joinApiUrl, pickModelForCapability, requestConfigsPerKey } from './modelRouting';
import type { SignalOption } from './requestTypes';
import type { AiConfig, RequestConfig } from './types';

const retype = (blob: Blob, format: string) => (blob.type.startsWith('audio/') ? blob : new Blob([blob], { type: audioMimeType(format) }));

export function checkSpeechConfig(config: RequestConfig): void {
  if (!config.model.trim()) throw new Error(t('apiErrors.audioModelRequired'));
  if (!config.baseUrl.trim()) throw new Error(t('apiErrors.baseUrlRequired'));
  if (!config.apiKey.trim()) throw new Error(t('apiErrors.apiKeyRequired'));
  if (config.apiFormat === 'gemini') throw new Error(t('apiErrors.geminiAudioUnsupported'));
}

export function speechRequestBody(config: RequestConfig, text: string): Record<string, unknown> {
  const body: Record<string, unknown> = {
    model: config.model,
    input: text,
    voice: normalizeAudioVoice(config.audioVoice),
    response_format: normalizeAudioFormat(config.audioFormat),
    speed: Number(normalizeAudioSpeed(config.audioSpeed)),
  };
  const instructions = (config.audioInstructions ?? '').trim();
  if (instructions) body.instructions = instructions;
  return body;
}

function messageOf(status: number, statusText: string, body: string): string {
  const trimmed = body.trim();
  if (!trimmed) return `${t('apiErrors.audioGenerationFailed')} (HTTP ${status})`;
  try {
    const parsed = JSON.parse(trimmed) as { error?: { message?: unknown } | string; message?: unknown; msg?: unknown };
    const error = parsed.error;
    const text = typeof error === 'string' ? error : (error?.message ?? parsed.message ?? parsed.msg);
    return typeof text === 'string' && text ? text : statusText || t('apiErrors.audioGenerationFailed');
  } catch {
    return trimmed.slice(0, 300);
  }
}

/** A JSON answer with status 200 may still be an error envelope. */
async function checkAudioReply(blob: Blob, format: string): Promise<Blob> {
  if (blob.type.includes('json')) {
    let parsed: { code?: unknown; msg?: unknown; error?: { message?: unknown } } | undefined;
    try {
      parsed = JSON.parse(await blob.text());
    } catch {
      parsed = undefined;
    }
    if (typeof parsed?.code === 'number' && parsed.code !== 0) throw new Error(typeof parsed.msg === 'string' && parsed.msg ? parsed.msg : t('apiErrors.audioGenerationFailed'));
    if (typeof parsed?.error?.message === 'string' && parsed.error.message) throw new Error(parsed.error.message);
  }
  return retype(blob, format);
}

export async function generateSpeech(config: AiConfig, text: string, { signal }: SignalOption = {}): Promise<Blob> {
  const ref = pickModelForCapability(config, config.model || config.audioModel, 'audio');
  const [first] = requestConfigsPerKey(config, ref);
  checkSpeechConfig(first);
  const format = normalizeAudioFormat(first.audioFormat);
  const response = await shellFetch(joinApiUrl(first.baseUrl, '/audio/speech'), {
    method: 'POST',
    headers: { Authorization: `Bearer ${first.apiKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(speechRequestBody(first, text)),
    signal,
  });
  if (!response.ok) throw new Error(messageOf(response.status, response.statusText, await response.text().catch(() => '')));
  return checkAudioReply(await response.blob(), format);
}

type UploadMedia = (blob: Blob, kind: 'audio') => Promise<StoredMedia>;
const storeUpload: UploadMedia = async (blob, kind) => (await import('../canvas-model/media/mediaStore')).uploadMedia(blob, kind);

export async function storeSpeechAudio(blob: Blob, format: string = 'mp3', upload: UploadMedia = storeUpload): Promise<StoredMedia> {
  return upload(retype(blob, format), 'audio');
}
