// Per-model request scripts: the user's own script text, run in place of a built-in request.
import { t } from '../app/i18n';
import { trustedFetch } from '../extensions/pluginGuard';
import { shellFetch } from '../shell/shellFetch';
import { randomId } from '../canvas-model/ids';
import { imageToDataUrl } from '../canvas-model/media/imageStore';
import { apiErrorText, isAbortLike, ScriptHttpError } from './apiErrors';
import { joinApiUrl } from './modelRouting';
import { isRecord } from './requestHelpers';
import type { ChatMessage, ReferenceImage, VideoRequestOptions, VideoResult, VideoTask } from './requestTypes';
import type { ModelCapability, ModelRef, RequestConfig } from './types';
import { videoScriptParams } from './videoSettings';
import { asAudioBlob, audioMimeType } from './generationSettings';

export interface ModelScriptRun {
  capability: ModelCapability;
  script: string;
  config: RequestConfig;
  prompt?: string;
  images?: string[];
  messages?: ChatMessage[];
  params?: Record<string, unknown>;
  signal?: AbortSignal;
  onDelta?: (text: string) => void;
}

export const scriptParameterNames = [
  'prompt', 'images', 'messages', 'params', 'model', 'baseUrl', 'apiKey', 'systemPrompt', 'reasoningEffort',
  'http', 'request', 'poll', 'sleep', 'signal', 'onDelta',
] as const;

export const scriptPollIntervalMs = 2_500;
export const scriptPollTimeoutMs = 300_000;

type PageFetch = (input: string, init?: RequestInit) => Promise<Response>;
// The page's own fetch (as taken at start: requests carry the channel's key), not the host's:
// scripts talk to what the user pointed them at.
let pageFetch: PageFetch = (input, init) => trustedFetch(input, init);

/** Replaces the page fetch the script helpers use (tests point it at a loopback server). */
export function setScriptFetch(fetcher: PageFetch | null): void {
  pageFetch = fetcher ?? ((input, init) => trustedFetch(input, init));
}

export interface ScriptRequestOptions {
  url?: string;
  method?: string;
  params?: Record<string, unknown>;
  headers?: Record<string, string>;
  data?: unknown;
  responseType?: 'json' | 'text' | 'blob' | 'arraybuffer';
  signal?: AbortSignal;
}

function abortError(): Error {
  const error = new Error(t('common.requestCanceled'));
  error.name = 'AbortError';
  return error;
}

async function readData(response: Response, responseType: ScriptRequestOptions['responseType']): Promise<unknown> {
  if (responseType === 'blob') return response.blob();
  if (responseType === 'arraybuffer') return response.arrayBuffer();
  const text = await response.text();
  if (responseType === 'text') return text;
  try {
    return text ? JSON.parse(text) : '';
  } catch {
    return text;
  }
}

/** A small HTTP client with query parameters, form bodies, response types and abort signals. */
export async function scriptHttpRequest(options: ScriptRequestOptions): Promise<{ status: number; data: unknown; headers: Headers }> {
  const url = new URL(options.url ?? '');
  for (const [k, v] of Object.entries(options.params ?? {})) if (v !== undefined && v !== null) url.searchParams.append(k, String(v));
  const data = options.data;
  const body =
    data === undefined || data === null
      ? undefined
      : data instanceof FormData || typeof data === 'string' || data instanceof Blob || data instanceof ArrayBuffer || ArrayBuffer.isView(data)
        ? (data as BodyInit)
        : JSON.stringify(data);
  if (options.signal?.aborted) throw new ScriptHttpError('canceled', 'ERR_CANCELED');
  let response: Response;
  try {
    response = await pageFetch(url.toString(), { method: (options.method ?? 'GET').toUpperCase(), headers: options.headers, body, signal: options.signal });
  } catch (error) {
    if (options.signal?.aborted) throw new ScriptHttpError('canceled', 'ERR_CANCELED');
    throw new ScriptHttpError(error instanceof Error ? error.message : String(error), 'ERR_NETWORK');
  }
  let result: unknown;
  try {
    result = await readData(response, options.responseType ?? 'json');
  } catch (error) {
    if (options.signal?.aborted) throw new ScriptHttpError('canceled', 'ERR_CANCELED');
    throw new ScriptHttpError(error instanceof Error ? error.message : String(error), 'ERR_NETWORK');
  }
  if (!response.ok) throw new ScriptHttpError(`Request failed with status code ${response.status}`, 'ERR_BAD_RESPONSE', { status: response.status, data: result });
  return { status: response.status, data: result, headers: response.headers };
}

export function resolveScriptUrl(baseUrl: string, path: string): string {
  if (/^https?:/i.test(path)) return path;
  return joinApiUrl(baseUrl, path.startsWith('/') ? path : `/${path}`);
}

export function scriptSleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

export function createScriptHelpers(config: RequestConfig, signal?: AbortSignal) {
  const send = async (method: string, path: string, data: unknown, options: ScriptRequestOptions = {}) => {
    const headers: Record<string, string> = {};
    if (method === 'POST' && data !== undefined && !(data instanceof FormData)) headers['Content-Type'] = 'application/json';
    headers.Authorization = `Bearer ${config.apiKey}`;
    Object.assign(headers, options.headers ?? {});
    const reply = await scriptHttpRequest({
      method,
      url: resolveScriptUrl(config.baseUrl, path),
      data: method === 'POST' ? data : undefined,
      params: options.params,
      headers,
      responseType: options.responseType ?? 'json',
      signal,
    });
    return reply.data;
  };
  const http = {
    url: (path: string) => resolveScriptUrl(config.baseUrl, path),
    post: (path: string, data?: unknown, options?: ScriptRequestOptions) => send('POST', path, data, options),
    get: (path: string, options?: ScriptRequestOptions) => send('GET', path, undefined, options),
  };
  const request = async (options: ScriptRequestOptions) =>
    (await scriptHttpRequest({ ...options, url: resolveScriptUrl(config.baseUrl, options.url ?? ''), signal })).data;
  const sleep = (ms: number) => scriptSleep(ms, signal);
  const poll = async <T>(
    fetchOnce: () => Promise<T> | T,
    check: (value: T) => unknown,
    { intervalMs = scriptPollIntervalMs, timeoutMs = scriptPollTimeoutMs }: { intervalMs?: number; timeoutMs?: number } = {},
  ): Promise<unknown> => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (signal?.aborted) throw abortError();
      const value = await check(await fetchOnce());
      // Only nothing and false mean "not yet"; 0 or an empty text is an answer.
      if (value !== undefined && value !== null && value !== false) return value;
      if (Date.now() > deadline) throw new Error(t('modelPlugin.pollTimeout'));
      await sleep(intervalMs);
    }
  };
  return { http, request, poll, sleep };
}

/** Compiles and runs the script as a strict async body with the fifteen named parameters. */
export async function runModelScript(run: ModelScriptRun): Promise<unknown> {
  const { http, request, poll, sleep } = createScriptHelpers(run.config, run.signal);
  const values = [
    run.prompt ?? '',
    run.images ?? [],
    run.messages ?? [],
    run.params ?? {},
    run.config.model,
    run.config.baseUrl,
    run.config.apiKey,
    run.config.systemPrompt ?? '',
    run.config.reasoningEffort ?? 'auto',
    http,
    request,
    poll,
    sleep,
    run.signal,
    (text: string) => run.onDelta?.(text),
  ];
  try {
    // Running the channel's own script text is the feature; it comes only from the stored configuration.
    // eslint-disable-next-line @typescript-eslint/no-implied-eval, no-new-func
    const compiled = new Function(...scriptParameterNames, `'use strict';\nreturn (async () => {\n${run.script}\n})();`);
    return await compiled(...values);
  } catch (error) {
    if (isAbortLike(error)) throw error;
    const message = error instanceof Error ? error.message : String(error);
    throw new Error(t('modelPlugin.executionFailed', { message }));
  }
}

export function normalizeScriptImages(result: unknown): string[] {
  const items = Array.isArray(result) ? result : [result];
  const urls: string[] = [];
  for (const item of items) {
    let url = '';
    if (typeof item === 'string') url = item;
    else if (isRecord(item)) {
      if (typeof item.dataUrl === 'string' && item.dataUrl) url = item.dataUrl;
      else if (typeof item.url === 'string' && item.url) url = item.url;
      else if (typeof item.b64_json === 'string' && item.b64_json) url = `data:image/png;base64,${item.b64_json}`;
    }
    if (url.trim()) urls.push(url.trim());
  }
  if (urls.length === 0) throw new Error(t('modelPlugin.noImages'));
  return urls;
}

export { audioMimeType };

function decodeDataUrl(url: string): Blob {
  const comma = url.indexOf(',');
  if (comma < 0) throw new Error(apiErrorText('scriptNoAudio'));
  const head = url.slice(5, comma);
  const payload = url.slice(comma + 1);
  const type = head.split(';')[0] || 'audio/mpeg';
  if (/;base64/i.test(head)) {
    const binary = atob(payload);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return new Blob([bytes], { type });
  }
  return new Blob([percentDecodedBytes(payload)], { type });
}

/** The bytes a percent-encoded payload stands for: "%XX" is one byte, anything else its UTF-8. */
function percentDecodedBytes(text: string): Uint8Array<ArrayBuffer> {
  const out: number[] = [];
  const utf8 = new TextEncoder();
  for (let i = 0; i < text.length; ) {
    const hex = text.slice(i + 1, i + 3);
    if (text[i] === '%' && /^[0-9a-f]{2}$/i.test(hex)) {
      out.push(parseInt(hex, 16));
      i += 3;
    } else {
      const ch = String.fromCodePoint(text.codePointAt(i) ?? 0);
      out.push(...utf8.encode(ch));
      i += ch.length;
    }
  }
  return new Uint8Array(out);
}

export async function normalizeScriptAudio(result: unknown, format: string): Promise<Blob> {
  const mime = audioMimeType(format);
  if (result instanceof Blob) return asAudioBlob(result, mime);
  let text = '';
  if (typeof result === 'string') text = result;
  else if (isRecord(result)) {
    for (const key of ['b64_json', 'data', 'url']) {
      if (typeof result[key] === 'string' && (result[key] as string).trim()) {
        text = result[key] as string;
        break;
      }
    }
  }
  text = text.trim();
  if (!text) throw new Error(apiErrorText('scriptNoAudio'));
  if (/^https?:\/\//i.test(text)) {
    const response = await shellFetch(text);
    if (!response.ok) throw new Error(apiErrorText('scriptNoAudio'));
    return asAudioBlob(await response.blob(), mime);
  }
  const dataUrl = /^data:/i.test(text) ? text : `data:${mime};base64,${text}`;
  return asAudioBlob(decodeDataUrl(dataUrl), mime);
}

export function normalizeScriptVideo(result: unknown): VideoResult {
  if (result instanceof Blob) return { blob: result };
  if (typeof result === 'string' && result.trim()) return { url: result.trim(), mimeType: 'video/mp4' };
  if (isRecord(result)) {
    if (result.blob instanceof Blob) return { blob: result.blob };
    for (const key of ['url', 'video_url', 'result_url']) {
      const value = result[key];
      if (typeof value === 'string' && value.trim()) return { url: value.trim(), mimeType: 'video/mp4' };
    }
  }
  throw new Error(apiErrorText('scriptNoVideo'));
}

/** Results of video scripts for this page's life; a restart forgets them. */
export const scriptVideoResults = new Map<string, VideoResult>();

export async function runVideoScript(
  requestConfig: RequestConfig,
  ref: ModelRef,
  script: string,
  prompt: string,
  referenceImages: ReferenceImage[],
  options: VideoRequestOptions = {},
): Promise<VideoTask> {
  if (!requestConfig.baseUrl.trim()) throw new Error(apiErrorText('baseUrlRequired'));
  if (!requestConfig.apiKey.trim()) throw new Error(apiErrorText('apiKeyRequired'));
  const images = await Promise.all(referenceImages.map((image) => imageToDataUrl(image, { signal: options.signal })));
  const result = await runModelScript({
    capability: 'video',
    script,
    config: requestConfig,
    prompt,
    images,
    params: videoScriptParams(requestConfig, ref),
    signal: options.signal,
  });
  const video = normalizeScriptVideo(result);
  const id = randomId();
  scriptVideoResults.set(id, video);
  return { id, provider: 'plugin', model: ref, apiBaseUrl: requestConfig.baseUrl, result: video };
}
