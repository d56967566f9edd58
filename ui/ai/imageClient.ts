// Image generation and editing over the OpenAI format (with key failover) and Gemini.
import { shellFetch } from '../shell/shellFetch';
import { dataUrlToFile } from '../canvas-model/format';
import { randomId } from '../canvas-model/ids';
import { imageToDataUrl } from '../canvas-model/media/imageStore';
import { buildReferencePrompt } from '../canvas-model/nodes';
import { apiErrorText, isKeyFailoverError, readJsonResponse, throwIfCanceled, toRequestError } from './apiErrors';
import { geminiImageConfig, imageCount, normalizeBackground, normalizeImageQuality, resolveImageSize } from './imageSize';
import { joinApiUrl, modelScriptOf, pickModelForCapability, requestConfigsPerKey } from './modelRouting';
import { normalizeScriptImages, runModelScript } from './modelScript';
import { bearerHeaders, geminiHeaders, geminiImagePart, geminiModelUrl, isRecord, withSystemPrompt } from './requestHelpers';
import type { GeneratedImage, ReferenceImage, SignalOption } from './requestTypes';
import type { AiConfig, RequestConfig } from './types';

const toImages = (urls: string[]): GeneratedImage[] => urls.map((dataUrl) => ({ id: randomId(), dataUrl }));

export function parseImageResponse(body: unknown): GeneratedImage[] {
  const record = isRecord(body) ? body : {};
  if (typeof record.code === 'number' && record.code !== 0) {
    throw new Error(typeof record.msg === 'string' && record.msg ? record.msg : apiErrorText('requestFailed'));
  }
  const list = [record.data, record.images, record.results].find(Array.isArray) as unknown[] | undefined;
  const urls: string[] = [];
  for (const item of list ?? []) {
    if (!isRecord(item)) continue;
    if (typeof item.b64_json === 'string' && item.b64_json) urls.push(`data:image/png;base64,${item.b64_json}`);
    else if (typeof item.url === 'string' && item.url) urls.push(item.url);
  }
  if (urls.length > 0) return toImages(urls);
  const fields = Object.keys(record).filter((k) => !['code', 'msg', 'error'].includes(k));
  throw new Error(fields.length ? apiErrorText('unknownImageResponse', { fields: fields.join(', ') }) : apiErrorText('noImageReturned'));
}

export function parseGeminiImages(body: unknown): string[] {
  const record = isRecord(body) ? body : {};
  const error = record.error;
  if (isRecord(error) && typeof error.message === 'string' && error.message) throw new Error(error.message);
  const feedback = record.promptFeedback;
  if (isRecord(feedback) && feedback.blockReason) throw new Error(apiErrorText('geminiRejected', { reason: String(feedback.blockReason) }));
  const urls: string[] = [];
  for (const candidate of Array.isArray(record.candidates) ? record.candidates : []) {
    const parts = isRecord(candidate) && isRecord(candidate.content) && Array.isArray(candidate.content.parts) ? candidate.content.parts : [];
    for (const part of parts) {
      if (!isRecord(part)) continue;
      const inline = isRecord(part.inlineData) ? part.inlineData : isRecord(part.inline_data) ? part.inline_data : undefined;
      if (inline && typeof inline.data === 'string' && inline.data) {
        const type = (inline.mimeType ?? inline.mime_type ?? 'image/png') as string;
        urls.push(`data:${type || 'image/png'};base64,${inline.data}`);
      } else if (isRecord(part.fileData) && typeof part.fileData.fileUri === 'string' && part.fileData.fileUri) {
        urls.push(part.fileData.fileUri);
      }
    }
  }
  if (urls.length === 0) throw new Error(apiErrorText('geminiNoImage'));
  return urls;
}

interface ImageSettings {
  n: number;
  quality?: string;
  size?: string;
  background?: string;
}

function imageSettings(config: AiConfig): ImageSettings {
  return {
    n: imageCount(config.count),
    quality: normalizeImageQuality(config.quality),
    size: resolveImageSize(config.quality, config.size),
    background: normalizeBackground(config.background),
  };
}

const sendsResponseFormat = (model: string) => !model.toLowerCase().includes('gpt-image');

async function openAiGenerate(rc: RequestConfig, prompt: string, s: ImageSettings, signal?: AbortSignal): Promise<GeneratedImage[]> {
  const body: Record<string, unknown> = { model: rc.model, prompt, n: s.n };
  if (s.quality) body.quality = s.quality;
  if (s.size) body.size = s.size;
  if (s.background) body.background = s.background;
  if (sendsResponseFormat(rc.model)) body.response_format = 'b64_json';
  body.output_format = 'png';
  const response = await shellFetch(joinApiUrl(rc.baseUrl, '/images/generations'), {
    method: 'POST',
    headers: bearerHeaders(rc, 'application/json'),
    body: JSON.stringify(body),
    signal,
  });
  return parseImageResponse(await readJsonResponse(response, apiErrorText('requestFailed')));
}

async function openAiEdit(rc: RequestConfig, prompt: string, s: ImageSettings, files: File[], mask: File | undefined, signal?: AbortSignal) {
  const form = new FormData();
  form.append('model', rc.model);
  form.append('prompt', prompt);
  form.append('n', String(s.n));
  if (sendsResponseFormat(rc.model)) form.append('response_format', 'b64_json');
  form.append('output_format', 'png');
  if (s.quality) form.append('quality', s.quality);
  if (s.size) form.append('size', s.size);
  if (s.background) form.append('background', s.background);
  for (const file of files) form.append('image', file, file.name);
  if (mask) form.append('mask', mask, mask.name);
  // No content type here: the form brings its own, with the boundary.
  const response = await shellFetch(joinApiUrl(rc.baseUrl, '/images/edits'), { method: 'POST', headers: bearerHeaders(rc), body: form, signal });
  return parseImageResponse(await readJsonResponse(response, apiErrorText('requestFailed')));
}

/** Tries each key of the channel in order while the failure names a key or model problem. */
async function withKeyFailover<T>(configs: RequestConfig[], attempt: (rc: RequestConfig) => Promise<T>, signal?: AbortSignal): Promise<T> {
  let last: unknown = new Error(apiErrorText('requestFailed'));
  for (const rc of configs) {
    try {
      return await attempt(rc);
    } catch (error) {
      throwIfCanceled(signal);
      if (!isKeyFailoverError(error)) throw error;
      last = error;
    }
  }
  throw last;
}

async function referenceSource(image: ReferenceImage, signal?: AbortSignal): Promise<string> {
  const direct = image.dataUrl || image.url || '';
  if (!image.storageKey && /^(data:|https?:)/i.test(direct)) return direct;
  return imageToDataUrl(image, { signal });
}

async function generateGeminiImages(rc: RequestConfig, prompt: string, references: string[], n: number, signal?: AbortSignal): Promise<GeneratedImage[]> {
  const imageConfig = geminiImageConfig(rc);
  const system = (rc.systemPrompt ?? '').trim();
  const body: Record<string, unknown> = {
    contents: [{ role: 'user', parts: [{ text: prompt }, ...references.map(geminiImagePart)] }],
  };
  if (system) body.systemInstruction = { parts: [{ text: system }] };
  // Google documents the image options under generationConfig.imageConfig.
  const generationConfig: Record<string, unknown> = { responseModalities: ['TEXT', 'IMAGE'] };
  if (imageConfig.aspectRatio || imageConfig.imageSize) generationConfig.imageConfig = imageConfig;
  body.generationConfig = generationConfig;
  const one = async () => {
    const response = await shellFetch(geminiModelUrl(rc, 'generateContent'), {
      method: 'POST',
      headers: geminiHeaders(rc),
      body: JSON.stringify(body),
      signal,
    });
    return parseGeminiImages(await readJsonResponse(response, apiErrorText('requestFailed')));
  };
  const results = await Promise.all(Array.from({ length: n }, one));
  return toImages(results.flat());
}

async function runImages(
  config: AiConfig,
  prompt: string,
  references: ReferenceImage[] | undefined,
  mask: ReferenceImage | undefined,
  signal: AbortSignal | undefined,
): Promise<GeneratedImage[]> {
  try {
    throwIfCanceled(signal);
    const ref = pickModelForCapability(config, config.model || config.imageModel, 'image');
    const configs = requestConfigsPerKey(config, ref);
    const first = configs[0];
    const editing = references !== undefined;
    const labelled = editing ? buildReferencePrompt(prompt, references) : prompt;
    const script = modelScriptOf(config, ref);
    if (script) {
      const images = editing ? await Promise.all(references.map((r) => imageToDataUrl(r, { signal }))) : [];
      const params: Record<string, unknown> = { size: config.size, quality: config.quality, count: imageCount(config.count) };
      if (config.background) params.background = config.background;
      const result = await runModelScript({ capability: 'image', script, config: first, prompt: withSystemPrompt(config, labelled), images, params, signal });
      return toImages(normalizeScriptImages(result));
    }
    if (first.apiFormat === 'gemini') {
      if (mask) throw new Error(apiErrorText('geminiMaskUnsupported'));
      const sources = editing ? await Promise.all(references.map((r) => referenceSource(r, signal))) : [];
      return await generateGeminiImages(first, labelled, sources, imageCount(config.count), signal);
    }
    const settings = imageSettings(config);
    const fullPrompt = withSystemPrompt(config, labelled);
    if (!editing) return await withKeyFailover(configs, (rc) => openAiGenerate(rc, fullPrompt, settings, signal), signal);
    const files = await Promise.all(
      references.map(async (r) => dataUrlToFile({ dataUrl: await imageToDataUrl(r, { signal }), name: r.name, type: r.type })),
    );
    const maskFile = mask ? dataUrlToFile({ dataUrl: await imageToDataUrl(mask, { signal }), name: mask.name || 'mask.png', type: mask.type }) : undefined;
    return await withKeyFailover(configs, (rc) => openAiEdit(rc, fullPrompt, settings, files, maskFile, signal), signal);
  } catch (error) {
    throw toRequestError(error, apiErrorText('requestFailed'), signal);
  }
}

export async function generateImages(config: AiConfig, prompt: string, options: SignalOption = {}): Promise<GeneratedImage[]> {
  return runImages(config, prompt, undefined, undefined, options.signal);
}

export async function editImages(
  config: AiConfig,
  prompt: string,
  references: ReferenceImage[],
  mask?: ReferenceImage,
  options: SignalOption = {},
): Promise<GeneratedImage[]> {
  return runImages(config, prompt, references, mask, options.signal);
}

export { withKeyFailover };
