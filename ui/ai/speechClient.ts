// Text to speech through an OpenAI-format "/audio/speech" endpoint (or the model's request
// script), with key failover, and the storing of its result in the media store.
import { shellFetch } from '../shell/shellFetch';
import type { StoredMedia } from '../canvas-model/types';
import { apiErrorText, ApiHttpError, extractErrorMessage, httpStatusMessage, isAbortLike, RequestCanceledError, throwIfCanceled, toRequestError } from './apiErrors';
import { asAudioBlob, audioMimeType, normalizeAudioFormat, normalizeAudioSpeed, normalizeAudioVoice } from './generationSettings';
import { withKeyFailover } from './imageClient';
import { joinApiUrl, modelScriptOf, pickModelForCapability, requestConfigsPerKey } from './modelRouting';
import { normalizeScriptAudio, runModelScript } from './modelScript';
import type { SignalOption } from './requestTypes';
import type { AiConfig, RequestConfig } from './types';

function checkCommonConfig(config: RequestConfig): void {
  if (!config.model.trim()) throw new Error(apiErrorText('audioModelRequired'));
  if (!config.baseUrl.trim()) throw new Error(apiErrorText('baseUrlRequired'));
  if (!config.apiKey.trim()) throw new Error(apiErrorText('apiKeyRequired'));
}

export function checkSpeechConfig(config: RequestConfig): void {
  checkCommonConfig(config);
  if (config.apiFormat === 'gemini') throw new Error(apiErrorText('geminiAudioUnsupported'));
}

/** Members in the order the endpoint documents them; instructions only when there are some. */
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

/** The service's own words (key failover reads them); a blank body is worded by its status. */
async function failureOf(response: Response): Promise<ApiHttpError> {
  const fallback = apiErrorText('audioGenerationFailed');
  const text = (await response.text().catch(() => '')).trim();
  if (!text) return new ApiHttpError(httpStatusMessage(response.status, fallback), response.status);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return new ApiHttpError(text.slice(0, 300), response.status);
  }
  return new ApiHttpError(extractErrorMessage(parsed) || response.statusText || fallback, response.status, parsed);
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
    if (typeof parsed?.code === 'number' && parsed.code !== 0) throw new Error(typeof parsed.msg === 'string' && parsed.msg ? parsed.msg : apiErrorText('audioGenerationFailed'));
    if (typeof parsed?.error?.message === 'string' && parsed.error.message) throw new Error(parsed.error.message);
  }
  return asAudioBlob(blob, audioMimeType(format));
}

async function requestSpeech(rc: RequestConfig, text: string, format: string, signal?: AbortSignal): Promise<Blob> {
  checkSpeechConfig(rc);
  throwIfCanceled(signal);
  const response = await shellFetch(joinApiUrl(rc.baseUrl, '/audio/speech'), {
    method: 'POST',
    headers: { Authorization: `Bearer ${rc.apiKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(speechRequestBody(rc, text)),
    signal,
  });
  if (!response.ok) throw await failureOf(response);
  return checkAudioReply(await response.blob(), format);
}

export async function generateSpeech(config: AiConfig, text: string, { signal }: SignalOption = {}): Promise<Blob> {
  const ref = pickModelForCapability(config, config.model || config.audioModel, 'audio');
  const configs = requestConfigsPerKey(config, ref);
  const [first] = configs;
  const format = normalizeAudioFormat(first.audioFormat);
  const fallback = apiErrorText('audioGenerationFailed');
  const script = modelScriptOf(config, ref);
  try {
    if (script) {
      checkCommonConfig(first);
      const result = await runModelScript({
        capability: 'audio',
        script,
        config: first,
        prompt: text,
        params: { voice: normalizeAudioVoice(first.audioVoice), format, speed: normalizeAudioSpeed(first.audioSpeed), instructions: (first.audioInstructions ?? '').trim() },
        signal,
      });
      return await normalizeScriptAudio(result, format);
    }
    checkSpeechConfig(first);
    return await withKeyFailover(configs, (rc) => requestSpeech(rc, text, format, signal), signal);
  } catch (error) {
    if (signal?.aborted || isAbortLike(error)) throw new RequestCanceledError();
    throw toRequestError(error, fallback, signal);
  }
}

type UploadMedia = (blob: Blob, kind: 'audio') => Promise<StoredMedia>;
const storeUpload: UploadMedia = async (blob, kind) => (await import('../canvas-model/media/mediaStore')).uploadMedia(blob, kind);

export async function storeSpeechAudio(blob: Blob, format: string = 'mp3', upload: UploadMedia = storeUpload): Promise<StoredMedia> {
  return upload(asAudioBlob(blob, audioMimeType(format)), 'audio');
}
