// Google Gemini API emulation: models/<model>:generateContent and :streamGenerateContent (SSE with
// alt=sse, else a streamed JSON array), under /v1beta and /v1. Requests are checked against the
// public REST schema the way the real service checks them: unknown members are refused with its
// 400 "Unknown name ... Cannot find field." error, so a client that sends a field the service does
// not have fails here too. Keys come in the x-goog-api-key header or the key query parameter.

import type { KitModule, ModuleApi } from '../kit';
import type { Answer, HandlerContext } from '../types';
import { newId, ScriptedService, numberedPng, splitText, sseEvents, toChunks, type ChunkSplit } from './ai-common';

export type GeminiMethod = 'generateContent' | 'streamGenerateContent';

export interface GeminiCall {
  method: GeminiMethod;
  /** The model name from the path, URL-decoded. */
  model: string;
  /** "/v1beta" or "/v1". */
  version: string;
  requestId: number;
  key: string | null;
  keySource: 'header' | 'query' | null;
  /** `alt` query parameter ("sse" for server-sent events). */
  alt: string | null;
  /** Parsed body (undefined when it was not JSON). */
  json?: unknown;
  status: number;
}

export interface GeminiReply {
  /** Images per reply for image models (default 1). */
  images?: number;
  /** MIME type of the images (default image/png; the bytes stay PNG). */
  mimeType?: string;
  /** A text part before the images (default "Here is the image."; null for none). Text models answer `text`. */
  caption?: string | null;
  /** The answer of text models (default "Hello from the loopback Gemini. 你好，世界！🙂"). */
  text?: string;
  /** Use snake_case `inline_data {mime_type}` in replies, as some proxies do. */
  snakeCase?: boolean;
  /** Refuse the prompt: `promptFeedback.blockReason` and no candidates. */
  blockReason?: string;
  /** Replaces the whole reply object (generateContent) or each streamed object's list (stream: give an array). */
  body?: unknown;
}

export interface GeminiStream {
  /** Pieces the text is cut into (default 5). */
  pieces?: number;
  /** Explicit text pieces. */
  deltas?: string[];
  /** Separators "\r\n" (default true, as the service sends); false for "\n". */
  crlf?: boolean;
  noFinalBlankLine?: boolean;
  split?: ChunkSplit;
  delayMs?: number;
  hold?: boolean;
}

export interface GeminiOptions {
  name?: string;
}

const DEFAULT_TEXT = 'Hello from the loopback Gemini. 你好，世界！🙂';

/** The ratios and sizes the image models document for `generationConfig.imageConfig`. */
export const GEMINI_ASPECT_RATIOS = ['1:1', '1:4', '1:8', '2:3', '3:2', '3:4', '4:1', '4:3', '4:5', '5:4', '8:1', '9:16', '16:9', '21:9'];
export const GEMINI_IMAGE_SIZES = ['512', '1K', '2K', '4K'];

// Members of the REST resources, in both of the spellings proto JSON accepts.
const both = (...names: string[]) => new Set(names.flatMap((n) => [n, n.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)]));
const REQUEST_FIELDS = both('contents', 'tools', 'toolConfig', 'safetySettings', 'systemInstruction', 'generationConfig', 'cachedContent');
const CONTENT_FIELDS = both('role', 'parts');
const PART_FIELDS = both(
  'text',
  'inlineData',
  'fileData',
  'functionCall',
  'functionResponse',
  'executableCode',
  'codeExecutionResult',
  'thought',
  'thoughtSignature',
  'videoMetadata',
  'mediaResolution',
  'partMetadata',
);
const BLOB_FIELDS = both('mimeType', 'data');
const FILE_DATA_FIELDS = both('mimeType', 'fileUri');
const GENERATION_CONFIG_FIELDS = both(
  'stopSequences',
  'responseMimeType',
  'responseSchema',
  'responseJsonSchema',
  'responseModalities',
  'candidateCount',
  'maxOutputTokens',
  'temperature',
  'topP',
  'topK',
  'seed',
  'presencePenalty',
  'frequencyPenalty',
  'responseLogprobs',
  'logprobs',
  'enableEnhancedCivicAnswers',
  'speechConfig',
  'thinkingConfig',
  'imageConfig',
  'mediaResolution',
);
const IMAGE_CONFIG_FIELDS = both('aspectRatio', 'imageSize');
const MODALITIES = new Set(['TEXT', 'IMAGE', 'AUDIO']);

class InvalidArgument extends Error {
  constructor(
    message: string,
    readonly field?: string,
  ) {
    super(message);
  }
}

/** An error in the service's envelope {error:{code, message, status, details?}}. */
export function geminiError(code: number, message: string, status: string, details?: unknown[]): Answer {
  return { status: code, json: { error: { code, message, status, ...(details ? { details } : {}) } } };
}

function unknownField(name: string, at: string): InvalidArgument {
  const where = at ? ` at '${at}'` : '';
  return new InvalidArgument(`Invalid JSON payload received. Unknown name "${name}"${where}: Cannot find field.`, at);
}

function snake(path: string): string {
  return path.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

function checkMembers(obj: unknown, allowed: Set<string>, at: string): Record<string, unknown> {
  if (obj === null || typeof obj !== 'object' || Array.isArray(obj)) {
    throw new InvalidArgument(`Invalid value at '${at}', expected an object.`, at);
  }
  for (const k of Object.keys(obj)) if (!allowed.has(k)) throw unknownField(k, at);
  return obj as Record<string, unknown>;
}

function pick(o: Record<string, unknown>, camel: string): unknown {
  return o[camel] ?? o[snake(camel)];
}

function checkContent(c: unknown, at: string): void {
  const content = checkMembers(c, CONTENT_FIELDS, at);
  const role = content.role;
  if (role !== undefined && role !== 'user' && role !== 'model') throw new InvalidArgument('Please use a valid role: user, model.', `${at}.role`);
  const parts = content.parts;
  if (!Array.isArray(parts) || parts.length === 0) throw new InvalidArgument(`* GenerateContentRequest.${at}.parts: contents.parts must not be empty.`, `${at}.parts`);
  parts.forEach((p, j) => {
    const pat = `${at}.parts[${j}]`;
    const part = checkMembers(p, PART_FIELDS, pat);
    const data = [pick(part, 'text'), pick(part, 'inlineData'), pick(part, 'fileData'), pick(part, 'functionCall'), pick(part, 'functionResponse')].filter((v) => v !== undefined);
    if (data.length === 0) throw new InvalidArgument(`* GenerateContentRequest.${pat}.data: required oneof field 'data' must have one initialized field`, pat);
    const inline = pick(part, 'inlineData');
    if (inline !== undefined) {
      const blob = checkMembers(inline, BLOB_FIELDS, `${pat}.inline_data`);
      if (typeof pick(blob, 'mimeType') !== 'string' || !pick(blob, 'mimeType')) throw new InvalidArgument(`* GenerateContentRequest.${pat}.inline_data.mime_type: mime_type must be set`, pat);
      const b64 = pick(blob, 'data');
      if (typeof b64 !== 'string' || !/^[A-Za-z0-9+/_-]*={0,2}$/.test(b64)) throw new InvalidArgument(`Invalid value at '${pat}.inline_data.data' (TYPE_BYTES), Base64 decoding failed`, pat);
    }
    const file = pick(part, 'fileData');
    if (file !== undefined) {
      const fd = checkMembers(file, FILE_DATA_FIELDS, `${pat}.file_data`);
      if (typeof pick(fd, 'fileUri') !== 'string') throw new InvalidArgument(`* GenerateContentRequest.${pat}.file_data.file_uri: file_uri must be set`, pat);
    }
  });
}

/** Checks a GenerateContentRequest against the published schema; throws InvalidArgument. */
export function checkGenerateContentRequest(body: unknown): void {
  const req = checkMembers(body, REQUEST_FIELDS, '');
  const contents = req.contents;
  if (!Array.isArray(contents) || contents.length === 0) throw new InvalidArgument('* GenerateContentRequest.contents: contents is not specified', 'contents');
  contents.forEach((c, i) => checkContent(c, `contents[${i}]`));
  const sys = pick(req, 'systemInstruction');
  if (sys !== undefined) checkContent(sys, 'system_instruction');
  const gc = pick(req, 'generationConfig');
  if (gc === undefined) return;
  const config = checkMembers(gc, GENERATION_CONFIG_FIELDS, 'generation_config');
  const modalities = pick(config, 'responseModalities');
  if (modalities !== undefined) {
    if (!Array.isArray(modalities)) throw new InvalidArgument("Invalid value at 'generation_config.response_modalities', expected a list.");
    modalities.forEach((m, i) => {
      if (typeof m !== 'string' || !MODALITIES.has(m.toUpperCase())) {
        throw new InvalidArgument(`Invalid value at 'generation_config.response_modalities[${i}]' (type.googleapis.com/google.ai.generativelanguage.v1beta.GenerationConfig.Modality), "${String(m)}"`);
      }
    });
  }
  const ic = pick(config, 'imageConfig');
  if (ic !== undefined) {
    const image = checkMembers(ic, IMAGE_CONFIG_FIELDS, 'generation_config.image_config');
    const ratio = pick(image, 'aspectRatio');
    if (ratio !== undefined && !GEMINI_ASPECT_RATIOS.includes(String(ratio))) throw new InvalidArgument(`Unsupported aspect ratio: ${String(ratio)}. Supported values are ${GEMINI_ASPECT_RATIOS.join(', ')}.`);
    const size = pick(image, 'imageSize');
    if (size !== undefined && !GEMINI_IMAGE_SIZES.includes(String(size))) throw new InvalidArgument(`Unsupported image size: ${String(size)}. Supported values are ${GEMINI_IMAGE_SIZES.join(', ')}.`);
  }
}

export class GeminiService extends ScriptedService<GeminiMethod, GeminiCall> implements KitModule {
  readonly name: string;
  private reply: GeminiReply = {};
  private stream: GeminiStream = {};

  constructor(options: GeminiOptions = {}) {
    super();
    this.name = options.name ?? 'gemini';
  }

  setReply(reply: GeminiReply): this {
    this.reply = reply;
    return this;
  }
  setStream(stream: GeminiStream): this {
    this.stream = stream;
    return this;
  }

  reset(): void {
    this.resetScripts();
    this.reply = {};
    this.stream = {};
  }

  install(api: ModuleApi): void {
    for (const version of ['/v1beta', '/v1']) {
      api.route({ method: 'POST', prefix: `${version}/models/`, name: `${this.name}${version}`, handler: (ctx) => this.serve(ctx, version) });
    }
  }

  private serve(ctx: HandlerContext, version: string): Answer {
    const r = ctx.request;
    const url = new URL(r.path, 'https://kit.invalid');
    const m = /^\/models\/(.+):([A-Za-z]+)$/.exec(url.pathname.slice(version.length));
    if (!m || (m[2] !== 'generateContent' && m[2] !== 'streamGenerateContent')) {
      return geminiError(404, `The requested URL ${url.pathname} was not found on this server.`, 'NOT_FOUND');
    }
    const method = m[2] as GeminiMethod;
    const model = decodeURIComponent(m[1]!).replace(/^models\//, '');
    const headerKey = r.headers['x-goog-api-key']?.trim() || null;
    const queryKey = url.searchParams.get('key')?.trim() || null;
    const key = headerKey ?? queryKey;
    const call: GeminiCall = {
      method,
      model,
      version,
      requestId: r.id,
      key,
      keySource: headerKey ? 'header' : queryKey ? 'query' : null,
      alt: url.searchParams.get('alt'),
      status: 0,
    };
    this.calls.push(call);
    const answer = this.answer(ctx, call);
    call.status = answer.status ?? 200;
    return answer;
  }

  private answer(ctx: HandlerContext, call: GeminiCall): Answer {
    try {
      call.json = JSON.parse(ctx.request.body.toString('utf8'));
    } catch {
      call.json = undefined;
    }
    const scripted = this.failures.take(call.method, call.key);
    if (scripted) return scripted;
    if (!call.key) {
      return geminiError(
        403,
        "Method doesn't allow unregistered callers (callers without established identity). Please use API Key or other form of API consumer identity to call this API.",
        'PERMISSION_DENIED',
      );
    }
    if (!this.keys.valid(call.key)) {
      return geminiError(400, 'API key not valid. Please pass a valid API key.', 'INVALID_ARGUMENT', [
        { '@type': 'type.googleapis.com/google.rpc.ErrorInfo', reason: 'API_KEY_INVALID', domain: 'googleapis.com', metadata: { service: 'generativelanguage.googleapis.com' } },
      ]);
    }
    if (call.json === undefined) return geminiError(400, 'Invalid JSON payload received. Unexpected token.', 'INVALID_ARGUMENT');
    try {
      checkGenerateContentRequest(call.json);
    } catch (e) {
      if (!(e instanceof InvalidArgument)) throw e;
      const details = e.field !== undefined ? [{ '@type': 'type.googleapis.com/google.rpc.BadRequest', fieldViolations: [{ field: e.field, description: e.message }] }] : undefined;
      return geminiError(400, e.message, 'INVALID_ARGUMENT', details);
    }
    return call.method === 'generateContent' ? this.whole(call) : this.streamed(call);
  }

  private wantsImage(call: GeminiCall): boolean {
    if (!/image/i.test(call.model)) return false;
    const gc = pick(call.json as Record<string, unknown>, 'generationConfig') as Record<string, unknown> | undefined;
    const modalities = gc ? (pick(gc, 'responseModalities') as string[] | undefined) : undefined;
    return modalities === undefined || modalities.some((m) => m.toUpperCase() === 'IMAGE');
  }

  private imageParts(): Record<string, unknown>[] {
    const snakeCase = this.reply.snakeCase;
    const mimeType = this.reply.mimeType ?? 'image/png';
    return Array.from({ length: this.reply.images ?? 1 }, (_, i) => {
      const data = numberedPng(i).toString('base64');
      return snakeCase ? { inline_data: { mime_type: mimeType, data } } : { inlineData: { mimeType, data } };
    });
  }

  private envelope(call: GeminiCall, parts: Record<string, unknown>[] | null, finish: boolean, responseId: string): Record<string, unknown> {
    const usageMetadata = { promptTokenCount: 8, candidatesTokenCount: parts ? parts.length : 0, totalTokenCount: 8 + (parts ? parts.length : 0) };
    if (this.reply.blockReason !== undefined) {
      return { promptFeedback: { blockReason: this.reply.blockReason }, usageMetadata, modelVersion: call.model, responseId };
    }
    const candidate: Record<string, unknown> = { content: { parts: parts ?? [], role: 'model' }, index: 0 };
    if (finish) candidate.finishReason = 'STOP';
    return { candidates: [candidate], usageMetadata, modelVersion: call.model, responseId };
  }

  private whole(call: GeminiCall): Answer {
    if (this.reply.body !== undefined) return { json: this.reply.body };
    const id = newId('');
    if (this.wantsImage(call)) {
      const caption = this.reply.caption === undefined ? 'Here is the image.' : this.reply.caption;
      return { json: this.envelope(call, [...(caption !== null ? [{ text: caption }] : []), ...this.imageParts()], true, id) };
    }
    return { json: this.envelope(call, [{ text: this.reply.text ?? DEFAULT_TEXT }], true, id) };
  }

  private streamed(call: GeminiCall): Answer {
    const s = this.stream;
    const id = newId('');
    let objects: unknown[];
    if (Array.isArray(this.reply.body)) objects = this.reply.body;
    else if (this.reply.blockReason !== undefined) objects = [this.envelope(call, null, false, id)];
    else {
      const deltas = s.deltas ?? splitText(this.reply.text ?? DEFAULT_TEXT, s.pieces ?? 5);
      const parts = deltas.map((t) => [{ text: t }] as Record<string, unknown>[]);
      if (this.wantsImage(call)) parts.push(this.imageParts());
      objects = parts.map((p, i) => this.envelope(call, p, i === parts.length - 1, id));
    }
    if (call.alt === 'sse') {
      const texts = sseEvents(objects as object[], { crlf: s.crlf !== false, noFinalBlankLine: s.noFinalBlankLine });
      return { headers: { 'content-type': 'text/event-stream' }, chunks: toChunks(texts, s.split), chunkDelayMs: s.delayMs ?? 0, hold: s.hold };
    }
    // Without alt=sse the service streams one JSON array, an element at a time.
    const texts = objects.map((o, i) => (i === 0 ? '[' : ',\r\n') + JSON.stringify(o) + (i === objects.length - 1 ? ']' : ''));
    return { headers: { 'content-type': 'application/json; charset=UTF-8' }, chunks: toChunks(texts.length ? texts : ['[]'], s.split), chunkDelayMs: s.delayMs ?? 0, hold: s.hold };
  }
}

const gemini = new GeminiService();
export default gemini;
