// Video tasks: creation (JSON, or multipart for MiniMax H3), polling, download and storage.
import { shellFetch } from '../shell/shellFetch';
import { randomId } from '../canvas-model/ids';
import { imageToDataUrl } from '../canvas-model/media/imageStore';
import { uploadMedia } from '../canvas-model/media/mediaStore';
import type { StoredMedia } from '../canvas-model/types';
import {
  apiErrorText,
  canceledText,
  extractErrorMessage,
  isAbortLike,
  isKeyFailoverError,
  RequestCanceledError,
  VideoHttpError,
  transportFailureText,
} from './apiErrors';
import { buildH3MultipartBody } from './h3Video';
import {
  canonicalModelName,
  isMinimaxH3Model,
  joinApiUrl,
  modelNameOf,
  modelScriptOf,
  normalizeModelKey,
  parseModelRef,
  requestConfigFor,
  requestConfigsPerKey,
} from './modelRouting';
import { runVideoScript, scriptVideoResults } from './modelScript';
import { pollVideoUntilDone } from './pollLoop';
import { bearerHeaders, isRecord, sameOrigin } from './requestHelpers';
import type { ReferenceImage, VideoPollResult, VideoRequestOptions, VideoResult, VideoTask } from './requestTypes';
import type { AiChannel, AiConfig, ChannelModel, ModelRef, RequestConfig } from './types';
import { findTaskId, isErrorCode, findTaskStatus, findVideoUrl, normalizeTaskStatus, requestIdOf, taskIdFromLocation, unwrapTaskPayload } from './videoPayload';
import {
  canonicalVideoModel,
  isGrokVideoModel,
  isSeedance25Model,
  isSeedanceVideoModel,
  videoAspectRatio,
  videoResolutionFor,
  videoSecondsFor,
} from './videoSettings';

export { canonicalVideoModel } from './videoSettings';
export { pollVideoUntilDone, videoMaxPolls, videoPollIntervalMs } from './pollLoop';

const transientStatuses = new Set([408, 425, 429, 500, 502, 503, 504]);
const pendingContentStatuses = new Set([404, 409, 425, 429, 500, 502, 503, 504]);

const mp4 = (url: string): VideoResult => ({ url, mimeType: 'video/mp4' });

/** http://, data: and blob: addresses are read by the page itself; the host admits only https. */
export function fetchMediaUrl(url: string, init?: RequestInit): Promise<Response> {
  if (/^(http:\/\/|data:|blob:)/i.test(url.trim())) return fetch(url, init);
  return shellFetch(url, init);
}

export function rewriteGatewayError(text: string): string {
  if (/videos api is not supported for this platform/i.test(text)) {
    return '当前密钥所属分组未开启视频平台，请在 Velmora 后台把该分组配置为 OpenAI/Grok 视频平台并加入视频模型；本次请求未创建任务，不扣费。';
  }
  // A status failure carries "（HTTP n）" after the gateway's words; it stays after the rewrite.
  const group = /no available channel for model\s+(.+?)\s+under group\s+(.+?)(?:\s*\(\s*distributor\s*\))?\s*(（HTTP \d+）)?\s*$/i.exec(text);
  if (group) {
    return `Tarnwick 站内分组「${group[2]}」没有可调度的 ${group[1]} 渠道账号；请在站内检查该分组的账号绑定、模型权限和可调度状态${group[3] ?? ''}`;
  }
  return text
    .replace(/no available video accounts?/gi, '所选渠道当前没有可用的视频账号')
    .replace(/internal server error/gi, 'Tarnwick 视频网关内部错误（Internal Server Error）');
}

export function describeVideoError(error: unknown, fallback: string, signal?: AbortSignal | null): string {
  if (signal?.aborted || isAbortLike(error)) return canceledText();
  if (error instanceof VideoHttpError) return rewriteGatewayError(error.message);
  // The network failure in the user's language, the host's own words after it.
  if (error instanceof TypeError) return `${fallback}（${transportFailureText(error)}）`;
  if (error instanceof Error) return rewriteGatewayError(extractErrorMessage(error.message) || error.message || fallback);
  // The host's own texts (a refused address, for one) are shown as they are.
  if (typeof error === 'string' && error.trim()) return rewriteGatewayError(extractErrorMessage(error) || error);
  return fallback;
}

export function videoCreateFailureText(error: unknown, channelName: string, model: string, path: string): string {
  const reason = describeVideoError(error, apiErrorText('videoTaskCreateFailed'));
  const requestId = error instanceof VideoHttpError && error.requestId ? `；请求编号 ${error.requestId}` : '';
  return `视频任务创建失败：所选渠道「${channelName}」；模型 ${model}；接口 POST ${path}；原因：${reason}${requestId}。系统没有改用其他渠道或模型，画布没有收到任务编号。`;
}

/** A creation failure: final user text, with the failure underneath for the failover decision. */
class VideoCreateError extends Error {
  constructor(
    message: string,
    readonly underlying: unknown,
  ) {
    super(message);
    this.name = 'VideoCreateError';
  }
}

function modelMatches(offered: ChannelModel, name: string): boolean {
  if (offered.capability !== 'video') return false;
  if (canonicalModelName(offered.name) === canonicalModelName(name)) return true;
  return isMinimaxH3Model(offered.name) && isMinimaxH3Model(name) && normalizeModelKey(offered.name) === normalizeModelKey(name);
}

/** The one channel that offers the video model; never a substitute. */
export function resolveVideoChannel(config: AiConfig, ref: ModelRef): AiChannel {
  const parsed = parseModelRef(ref);
  const name = modelNameOf(ref);
  if (parsed) {
    const channel = config.channels.find((c) => c.id === parsed.channelId);
    if (channel && channel.models.some((m) => modelMatches(m, name))) return channel;
    throw new Error('当前选择的视频渠道或模型已失效，请刷新渠道后重新选择。系统没有改用其他渠道或模型，本次未创建任务。');
  }
  const offering = config.channels.filter((c) => c.models.some((m) => modelMatches(m, name)));
  if (offering.length > 1) throw new Error('这个视频模型存在于多个渠道，请重新选择具体渠道后再生成。系统没有自行选择渠道，本次未创建任务。');
  if (offering.length === 0) throw new Error('当前选择的视频模型已失效，请刷新渠道后重新选择。本次未创建任务。');
  return offering[0];
}

export function checkVideoReferences(ref: ModelRef, images: ReferenceImage[], options: VideoRequestOptions): void {
  const m = canonicalVideoModel(ref);
  const media = (options.referenceVideos?.length ?? 0) + (options.referenceAudios?.length ?? 0);
  if (!isMinimaxH3Model(ref) && media > 0) {
    throw new Error(`当前所选模型 ${m} 不支持参考视频或参考音频。系统没有丢弃连线，也没有创建任务；请改选支持这些素材的 MiniMax H3 渠道。`);
  }
  const total = images.length + (options.firstImage ? 1 : 0) + (options.lastImage ? 1 : 0);
  if (isGrokVideoModel(ref) && total > 1) throw new Error(`当前所选模型 ${m} 最多支持 1 张参考图。系统没有丢弃多余连线，也没有创建任务。`);
}

export function checkVideoConfig(rc: RequestConfig): void {
  if (!rc.model.trim()) throw new Error(apiErrorText('videoModelRequired'));
  if (!rc.baseUrl.trim()) throw new Error(apiErrorText('baseUrlRequired'));
  if (!rc.apiKey.trim()) throw new Error(apiErrorText('apiKeyRequired'));
  if (rc.apiFormat === 'gemini') throw new Error(apiErrorText('geminiVideoUnsupported'));
}

export function referenceImageCap(ref: ModelRef): number {
  if (isSeedance25Model(ref)) return 30;
  if (isSeedanceVideoModel(ref)) return 9;
  return 7;
}

async function referenceImageUrl(image: ReferenceImage, signal?: AbortSignal): Promise<string> {
  const direct = image.url || image.dataUrl || '';
  if (/^https:\/\//i.test(direct)) return direct;
  let dataUrl = '';
  try {
    dataUrl = await imageToDataUrl(image, { signal });
  } catch {
    dataUrl = '';
  }
  if (/^data:image\//i.test(dataUrl)) return dataUrl;
  throw new Error(apiErrorText('referenceImageReadFailed'));
}

async function jsonVideoBody(rc: RequestConfig, ref: ModelRef, prompt: string, references: ReferenceImage[], options: VideoRequestOptions) {
  const { signal } = options;
  const urls = await Promise.all(references.slice(0, referenceImageCap(ref)).map((r) => referenceImageUrl(r, signal)));
  const first = options.firstImage ? await referenceImageUrl(options.firstImage, signal) : undefined;
  const last = options.lastImage ? await referenceImageUrl(options.lastImage, signal) : undefined;
  const base = { model: canonicalVideoModel(ref), prompt, duration: Number(videoSecondsFor(rc, ref)), resolution: videoResolutionFor(rc, ref) };
  const ratio = videoAspectRatio(rc.size);
  if (isGrokVideoModel(ref)) {
    const image = first ?? urls[0];
    return { ...base, aspect_ratio: ratio, ...(image ? { images: [image] } : {}) };
  }
  const body: Record<string, unknown> = { ...base, ratio };
  if (first && last) Object.assign(body, { start_frame: first, end_frame: last });
  else if (urls.length > 0) body.images = urls;
  else if (first) body.start_frame = first;
  else if (last) body.end_frame = last;
  return body;
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!text.trim()) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function submitVideoTask(
  rc: RequestConfig,
  ref: ModelRef,
  channelName: string,
  prompt: string,
  references: ReferenceImage[],
  options: VideoRequestOptions,
): Promise<VideoTask> {
  const h3 = isMinimaxH3Model(ref);
  const path = h3 ? '/v1/videos' : '/v1/videos/generations';
  try {
    const headers = bearerHeaders(rc, h3 ? undefined : 'application/json');
    const body = h3
      ? (await buildH3MultipartBody(rc, ref, prompt, references, options, videoSecondsFor(rc, ref), videoResolutionFor(rc, ref))).body
      : JSON.stringify(await jsonVideoBody(rc, ref, prompt, references, options));
    const response = await shellFetch(joinApiUrl(rc.baseUrl, h3 ? '/videos' : '/videos/generations'), {
      method: 'POST',
      headers,
      body,
      signal: options.signal,
    });
    const payload = await readBody(response);
    if (!response.ok) throw new VideoHttpError(response.status, payload, requestIdOf(response.headers, payload));
    const fallbackId = taskIdFromLocation(response.headers.get('location')) ?? (response.headers.get('x-request-id')?.trim() || undefined);
    // An error code always fails, even when a header could stand in for the id: the
    // service's request id is sent with failures too.
    if (isRecord(payload) && 'code' in payload && isErrorCode(payload.code)) unwrapTaskPayload(payload, apiErrorText('noVideoTask'));
    let unwrapped: unknown;
    try {
      unwrapped = unwrapTaskPayload(payload, apiErrorText('noVideoTask'));
    } catch (error) {
      if (!fallbackId) throw error;
      unwrapped = {};
    }
    const videoUrl = findVideoUrl(unwrapped);
    const id = findTaskId(unwrapped) ?? fallbackId ?? (videoUrl ? `inline-${randomId()}` : undefined);
    if (!id) throw new Error(apiErrorText('noVideoTaskId'));
    return { id, provider: 'openai', model: ref, apiBaseUrl: rc.baseUrl, ...(videoUrl ? { result: mp4(videoUrl) } : {}) };
  } catch (error) {
    if (options.signal?.aborted) throw new RequestCanceledError();
    throw new VideoCreateError(videoCreateFailureText(error, channelName, canonicalVideoModel(ref), path), error);
  }
}

export async function createVideoTask(
  config: AiConfig,
  prompt: string,
  referenceImages: ReferenceImage[] = [],
  options: VideoRequestOptions = {},
): Promise<VideoTask> {
  const ref = (config.model ?? '').trim();
  if (!ref) throw new Error(apiErrorText('videoModelRequired'));
  const channel = resolveVideoChannel(config, ref);
  checkVideoReferences(ref, referenceImages, options);
  const configs = requestConfigsPerKey(config, ref).map((rc) => ({ ...rc, model: ref }));
  const script = modelScriptOf(config, ref);
  if (script) {
    const first = { ...configs[0], model: modelNameOf(ref) };
    try {
      return await runVideoScript(first, ref, script, prompt, referenceImages, options);
    } catch (error) {
      if (options.signal?.aborted || isAbortLike(error)) throw new RequestCanceledError();
      throw error;
    }
  }
  let last: unknown;
  for (const rc of configs) {
    checkVideoConfig(rc);
    try {
      return await submitVideoTask(rc, ref, channel.name, prompt, referenceImages, options);
    } catch (error) {
      if (error instanceof RequestCanceledError) throw error;
      const underlying = error instanceof VideoCreateError ? error.underlying : error;
      if (!isKeyFailoverError(underlying)) throw error;
      last = error;
    }
  }
  throw last ?? new Error(apiErrorText('videoTaskCreateFailed'));
}

function isVideoReply(response: Response): boolean {
  const type = (response.headers.get('content-type') ?? '').toLowerCase();
  const disposition = (response.headers.get('content-disposition') ?? '').toLowerCase();
  return type.startsWith('video/') || type.includes('mpegurl') || /\.(mp4|webm|mov)\b/.test(disposition);
}

/** A JSON blob where a video was expected is read for the service's error. */
async function checkVideoBlob(blob: Blob): Promise<Blob> {
  if (!blob.type.toLowerCase().includes('json')) return blob;
  let body: unknown;
  try {
    body = JSON.parse(await blob.text());
  } catch {
    return blob;
  }
  if (isRecord(body)) {
    if (typeof body.code === 'number' && body.code !== 0) throw new Error(extractErrorMessage(body) || apiErrorText('videoDownloadFailed'));
    if (isRecord(body.error) && typeof body.error.message === 'string' && body.error.message) throw new Error(body.error.message);
  }
  return blob;
}

/** Downloads a finished video; the key goes along only to the channel's own origin. */
export async function downloadVideoResult(url: string, options: VideoRequestOptions, rc: RequestConfig): Promise<VideoResult> {
  try {
    const headers = sameOrigin(url, rc.baseUrl) ? bearerHeaders(rc) : undefined;
    const response = await fetchMediaUrl(url, { headers, signal: options.signal });
    if (!response.ok) throw new VideoHttpError(response.status, await readBody(response));
    return { blob: await checkVideoBlob(await response.blob()) };
  } catch (error) {
    if (options.signal?.aborted) throw new RequestCanceledError();
    // Kept as an address: storing the result tries the download again.
    return mp4(url);
  }
}

/** Where to poll: the channel's own base URL; a task's stored address only when it is the same origin. */
function pollBaseUrl(task: VideoTask, rc: RequestConfig): string {
  const stored = (task.apiBaseUrl ?? '').trim();
  return stored && sameOrigin(stored, rc.baseUrl) ? stored : rc.baseUrl;
}

async function queryVideoTask(rc: RequestConfig, task: VideoTask, options: VideoRequestOptions): Promise<VideoPollResult> {
  const url = joinApiUrl(pollBaseUrl(task, rc), `/videos/${encodeURIComponent(task.id)}`);
  const headers = bearerHeaders(rc);
  const response = await shellFetch(url, { headers, signal: options.signal });
  if (response.ok && isVideoReply(response)) return { status: 'completed', result: { blob: await checkVideoBlob(await response.blob()) } };
  const body = await readBody(response);
  if (!response.ok) throw new VideoHttpError(response.status, body, requestIdOf(response.headers, body));
  const payload = unwrapTaskPayload(body, apiErrorText('noVideoTask'));
  const videoUrl = findVideoUrl(payload);
  if (videoUrl) return { status: 'completed', result: await downloadVideoResult(videoUrl, options, rc) };
  const status = normalizeTaskStatus(findTaskStatus(payload));
  if (status === 'completed') {
    const content = await shellFetch(`${url}/content`, { headers, signal: options.signal });
    if (pendingContentStatuses.has(content.status)) {
      void content.body?.cancel().catch(() => {});
      return { status: 'pending' };
    }
    if (content.ok && isVideoReply(content)) return { status: 'completed', result: { blob: await checkVideoBlob(await content.blob()) } };
    const contentBody = await readBody(content);
    if (!content.ok) throw new VideoHttpError(content.status, contentBody, requestIdOf(content.headers, contentBody));
    const contentUrl = findVideoUrl(contentBody);
    if (!contentUrl) throw new Error(apiErrorText('videoResultMissing'));
    return { status: 'completed', result: await downloadVideoResult(contentUrl, options, rc) };
  }
  if (status === 'failed') {
    const error = isRecord(payload) ? extractErrorMessage(payload.error) : '';
    return { status: 'failed', error: error || apiErrorText('videoGenerationFailed') };
  }
  return { status: 'pending' };
}

export async function pollVideoTask(config: AiConfig, task: VideoTask, options: VideoRequestOptions = {}): Promise<VideoPollResult> {
  if (task.result) return { status: 'completed', result: task.result };
  if (task.provider === 'plugin') {
    const kept = scriptVideoResults.get(task.id);
    return kept ? { status: 'completed', result: kept } : { status: 'failed', error: apiErrorText('pluginVideoExpired') };
  }
  try {
    resolveVideoChannel(config, task.model);
    const rc = requestConfigFor(config, task.model);
    checkVideoConfig({ ...rc, model: task.model });
    return await queryVideoTask(rc, task, options);
  } catch (error) {
    if (options.signal?.aborted) throw new RequestCanceledError();
    // Network blips and busy gateways use up a poll; they do not fail a long task.
    if (error instanceof TypeError) return { status: 'pending' };
    if (error instanceof VideoHttpError && error.status !== undefined && transientStatuses.has(error.status)) return { status: 'pending' };
    return { status: 'failed', error: describeVideoError(error, apiErrorText('videoTaskQueryFailed')) };
  }
}

/** Creates the task and polls it to the end: 5,000 ms apart, at most 360 times. */
export async function generateVideo(
  config: AiConfig,
  prompt: string,
  referenceImages: ReferenceImage[] = [],
  options: VideoRequestOptions = {},
): Promise<VideoResult> {
  const task = await createVideoTask(config, prompt, referenceImages, options);
  return pollVideoUntilDone(() => pollVideoTask(config, task, options), { signal: options.signal, cancellableWait: true });
}

export async function storeVideoResult(result: VideoResult): Promise<StoredMedia> {
  try {
    if ('blob' in result && result.blob) return await uploadMedia(result.blob, 'video');
    if ('url' in result && result.url) {
      const response = await fetchMediaUrl(result.url);
      if (!response.ok) throw new VideoHttpError(response.status, await readBody(response));
      return await uploadMedia(await checkVideoBlob(await response.blob()), 'video');
    }
  } catch (error) {
    throw new Error(describeVideoError(error, apiErrorText('videoDownloadFailed')));
  }
  throw new Error(apiErrorText('noPlayableVideo'));
}

/** The studios' timeout error, for callers that poll with their own texts. */
export const videoTimeoutError = () => new Error(apiErrorText('videoTimeout', { provider: '' }));
export { canceledText };
