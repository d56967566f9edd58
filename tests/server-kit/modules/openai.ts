// OpenAI-format service: image generation and edits, the Responses API as a server-sent-event
// stream, speech, and the model list, behind Bearer keys. Each test scripts replies and
// failures through the module object; `kit.reset()` puts everything back to the defaults.

import type { ModuleApi, KitModule } from '../kit';
import type { Answer, HandlerContext, RecordedRequest } from '../types';
import {
  BadRequest,
  bearerKey,
  failures,
  ScriptedService,
  formField,
  jsonBody,
  maskKey,
  type ChunkSplit,
  type MultipartRecord,
  newId,
  numberedPng,
  parseMultipart,
  sineWav,
  splitText,
  type SseFraming,
  sseEvents,
  toChunks,
} from './ai-common';

export type OpenAiEndpoint = 'images.generations' | 'images.edits' | 'responses' | 'audio.speech' | 'models';

/** One call as the emulation saw it. */
export interface OpenAiCall {
  endpoint: OpenAiEndpoint;
  /** Id of the kit's recorded request (see `kit.requests()`). */
  requestId: number;
  origin: string;
  /** Bearer key, null when none was sent. */
  key: string | null;
  /** Parsed JSON body (JSON endpoints). */
  json?: unknown;
  /** Parsed form (image edits): content type, boundary, parts in order. */
  form?: MultipartRecord;
  /** Status the emulation answered with. */
  status: number;
}

export interface ImageReply {
  /** `b64_json` (default) or `url` (an 8x8 PNG this module serves under /files/openai/). */
  format?: 'b64_json' | 'url';
  /** Images per reply; default the request's `n` (1 when absent). */
  count?: number;
  /** Member that holds the items (default `data`). */
  envelope?: 'data' | 'images' | 'results';
  /** Members added to the reply object, e.g. `{ code: 0 }`. */
  extra?: Record<string, unknown>;
  /** Replaces the whole reply body. */
  body?: unknown;
  /** HTTPS origin index the `url` images point to (default: the origin that got the request). */
  urlOrigin?: number;
}

export interface ResponsesStream {
  /** The answer text, cut into `pieces` deltas (default "Hello from the loopback model. 你好，世界！🙂"). */
  text?: string;
  pieces?: number;
  /** Explicit deltas (the text is their concatenation). */
  deltas?: string[];
  /** Replaces the whole event list: objects are sent as JSON data, texts as they are (e.g. "[DONE]"). */
  events?: (object | string)[];
  /** Send `response.output_text.done` (default true). */
  textDone?: boolean;
  /** Send `response.completed` with the whole response (default true). */
  completed?: boolean;
  /** End with a "data: [DONE]" event, as some gateways do. */
  doneLine?: boolean;
  /** After the deltas, fail with `response.failed` carrying this message (no done/completed). */
  failMessage?: string;
  /** "event: <type>" lines before the data lines (default true, as the real service sends). */
  eventLines?: boolean;
  crlf?: boolean;
  noFinalBlankLine?: boolean;
  /** Cut the byte stream inside UTF-8 characters, between CR and LF, or every N bytes. */
  split?: ChunkSplit;
  /** Pause between pieces. */
  delayMs?: number;
  /** Keep the stream open after the last piece until the client goes away. */
  hold?: boolean;
  /** Awaited after each delta, with the text sent so far, before the next event goes out
   * (with the built events, unsplit). */
  afterDelta?: (textSoFar: string) => Promise<void>;
}

export interface SpeechReply {
  /** Default "audio/wav" (the body is a real WAV). */
  contentType?: string;
  /** Replaces the audio bytes. */
  body?: Buffer;
  /** Answer JSON instead (status 200), e.g. `{ code: 0 }` or `{ error: { message } }`. */
  json?: unknown;
}

export type ModelsReply = (string | Record<string, unknown>)[] | { body: unknown };

export interface OpenAiOptions {
  /** Path the endpoints live under (default "/v1"). */
  basePath?: string;
  name?: string;
}

const DEFAULT_TEXT = 'Hello from the loopback model. 你好，世界！🙂';
const DEFAULT_MODELS = ['gpt-image-2', 'gpt-5.5', 'gpt-4o-mini-tts', 'seedance-2.0'];

export class OpenAiService extends ScriptedService<OpenAiEndpoint, OpenAiCall> implements KitModule {
  readonly name: string;
  readonly basePath: string;
  /** Every call, oldest first. */

  private imageReply: ImageReply = {};
  private stream: ResponsesStream = {};
  private speech: SpeechReply = {};
  private models = new Map<string | null, ModelsReply>();
  private files = new Map<string, Buffer>();
  private api?: ModuleApi;

  constructor(options: OpenAiOptions = {}) {
    super();
    this.name = options.name ?? 'openai';
    this.basePath = (options.basePath ?? '/v1').replace(/\/$/, '');
  }

  // --- scripting ------------------------------------------------------------------------

  setImageReply(reply: ImageReply): this {
    this.imageReply = reply;
    return this;
  }
  setStream(stream: ResponsesStream): this {
    this.stream = stream;
    return this;
  }
  setSpeech(reply: SpeechReply): this {
    this.speech = reply;
    return this;
  }
  /** The model list, for every key or for one key. */
  setModels(reply: ModelsReply, options: { key?: string } = {}): this {
    this.models.set(options.key ?? null, reply);
    return this;
  }

  callsTo(endpoint: OpenAiEndpoint): OpenAiCall[] {
    return this.calls.filter((c) => c.endpoint === endpoint);
  }

  reset(): void {
    this.resetScripts();
    this.imageReply = {};
    this.stream = {};
    this.speech = {};
    this.models.clear();
    this.files.clear();
  }

  // --- routes ---------------------------------------------------------------------------

  install(api: ModuleApi): void {
    this.api = api;
    const b = this.basePath;
    const route = (method: string, path: string, endpoint: OpenAiEndpoint, fn: (ctx: HandlerContext, call: OpenAiCall) => Promise<Answer> | Answer) =>
      api.route({ method, path, name: `${this.name}:${endpoint}`, handler: (ctx) => this.serve(ctx, endpoint, fn) });
    route('POST', `${b}/images/generations`, 'images.generations', (ctx, call) => this.images(ctx.request, call));
    route('POST', `${b}/images/edits`, 'images.edits', (ctx, call) => this.edits(ctx.request, call));
    route('POST', `${b}/responses`, 'responses', (_ctx, call) => this.responses(call));
    route('POST', `${b}/audio/speech`, 'audio.speech', (_ctx, call) => this.speechReply(call));
    route('GET', `${b}/models`, 'models', (_ctx, call) => this.modelList(call));
    api.route({
      method: 'GET',
      prefix: '/files/openai/',
      name: `${this.name}:files`,
      handler: ({ request }) => {
        const bytes = this.files.get(request.path.split('?', 1)[0]!.slice('/files/openai/'.length));
        return bytes ? { headers: { 'content-type': 'image/png' }, bodyBase64: bytes.toString('base64') } : failures.json(404, 'file not found');
      },
    });
  }

  private async serve(ctx: HandlerContext, endpoint: OpenAiEndpoint, fn: (ctx: HandlerContext, call: OpenAiCall) => Promise<Answer> | Answer): Promise<Answer> {
    const r = ctx.request;
    const key = bearerKey(r);
    const call: OpenAiCall = { endpoint, requestId: r.id, origin: r.origin, key, status: 0 };
    this.calls.push(call);
    const answer = await this.answerFor(ctx, endpoint, call, fn);
    call.status = answer.status ?? 200;
    return answer;
  }

  private async answerFor(ctx: HandlerContext, endpoint: OpenAiEndpoint, call: OpenAiCall, fn: (ctx: HandlerContext, call: OpenAiCall) => Promise<Answer> | Answer): Promise<Answer> {
    try {
      // Read the body first so a scripted failure still leaves it in the call log.
      if (endpoint === 'images.edits') call.form = await parseMultipart(ctx.request);
      else if (ctx.request.method === 'POST') call.json = jsonBody(ctx.request);
      const scripted = this.failures.take(endpoint, call.key);
      if (scripted) return scripted;
      if (!call.key) return failures.json(401, "You didn't provide an API key. Send it in the Authorization header as Bearer <key>.");
      if (!this.keys.valid(call.key)) return failures.json(401, `Incorrect API key provided: ${maskKey(call.key)}.`, { code: 'invalid_api_key' });
      return await fn(ctx, call);
    } catch (e) {
      if (e instanceof BadRequest) return failures.json(400, e.message);
      throw e;
    }
  }

  private imageItems(r: RecordedRequest, n: number): Record<string, unknown>[] {
    const reply = this.imageReply;
    const count = reply.count ?? n;
    return Array.from({ length: count }, (_, i) => {
      const png = numberedPng(i);
      if (reply.format === 'url') {
        const id = `${newId('img-')}.png`;
        this.files.set(id, png);
        const origin = reply.urlOrigin !== undefined ? this.api!.kit.origins[reply.urlOrigin]! : r.origin;
        return { url: `${origin}/files/openai/${id}` };
      }
      return { b64_json: png.toString('base64') };
    });
  }

  private imageAnswer(r: RecordedRequest, n: number): Answer {
    if (this.imageReply.body !== undefined) return { json: this.imageReply.body };
    return { json: { created: Math.floor(Date.now() / 1000), ...this.imageReply.extra, [this.imageReply.envelope ?? 'data']: this.imageItems(r, n) } };
  }

  private images(r: RecordedRequest, call: OpenAiCall): Answer {
    const body = call.json as Record<string, unknown> | null;
    if (!body || typeof body !== 'object' || typeof body.prompt !== 'string' || body.prompt === '') throw new BadRequest("Missing required parameter: 'prompt'.");
    return this.imageAnswer(r, countOf(body.n));
  }

  private edits(r: RecordedRequest, call: OpenAiCall): Answer {
    const form = call.form!;
    if (!formField(form, 'prompt')) throw new BadRequest("Missing required parameter: 'prompt'.");
    if (!form.parts.some((p) => p.kind === 'file' && (p.name === 'image' || p.name === 'image[]'))) throw new BadRequest("Missing required parameter: 'image'.");
    return this.imageAnswer(r, countOf(formField(form, 'n')));
  }

  private responses(call: OpenAiCall): Answer {
    const body = call.json as Record<string, unknown> | null;
    if (!body || typeof body !== 'object' || body.input === undefined) throw new BadRequest("Missing required parameter: 'input'.");
    const model = typeof body.model === 'string' ? body.model : 'unknown';
    const s = this.stream;
    const deltas = s.deltas ?? splitText(s.text ?? DEFAULT_TEXT, s.pieces ?? 6);
    const text = deltas.join('');
    const events = s.events ?? responseEvents(model, deltas, s);
    if (body.stream !== true) {
      const final = [...events].reverse().find((e): e is { type: string; response: object } => typeof e === 'object' && (e as { type?: string }).type === 'response.completed');
      return { json: final?.response ?? { id: newId('resp_'), object: 'response', status: 'completed', model, output_text: text, output: [] } };
    }
    const framing: SseFraming = { crlf: s.crlf, noFinalBlankLine: s.noFinalBlankLine, eventField: s.eventLines === false ? undefined : 'type' };
    const texts = sseEvents(s.doneLine ? [...events, '[DONE]'] : events, framing);
    return {
      headers: { 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-cache' },
      chunks: toChunks(texts, s.split),
      chunkDelayMs: s.delayMs ?? 0,
      hold: s.hold,
      beforeChunk: s.afterDelta && !s.events && !s.split ? gateAfterDeltas(events, s.afterDelta) : undefined,
    };
  }

  private speechReply(call: OpenAiCall): Answer {
    const body = call.json as Record<string, unknown> | null;
    if (!body || typeof body !== 'object' || typeof body.input !== 'string' || body.input === '') throw new BadRequest("Missing required parameter: 'input'.");
    if (this.speech.json !== undefined) return { json: this.speech.json };
    const bytes = this.speech.body ?? sineWav();
    return { headers: { 'content-type': this.speech.contentType ?? 'audio/wav' }, bodyBase64: bytes.toString('base64') };
  }

  private modelList(call: OpenAiCall): Answer {
    const reply = this.models.get(call.key) ?? this.models.get(null) ?? DEFAULT_MODELS;
    if (!Array.isArray(reply)) return { json: reply.body };
    const data = reply.map((m) => (typeof m === 'string' ? { id: m, object: 'model', created: 1700000000, owned_by: 'system' } : m));
    return { json: { object: 'list', data } };
  }
}

// One chunk per event: before the chunk after a delta, the gate sees the text sent so far.
function gateAfterDeltas(events: (object | string)[], gate: (textSoFar: string) => Promise<void>): (index: number) => Promise<void> {
  const soFar: (string | undefined)[] = [];
  let text = '';
  for (const e of events) {
    const d = typeof e === 'object' && (e as { type?: string }).type === 'response.output_text.delta' ? (e as { delta: string }).delta : undefined;
    if (d !== undefined) text += d;
    soFar.push(d !== undefined ? text : undefined);
  }
  return async (index) => {
    const t = soFar[index - 1];
    if (t !== undefined) await gate(t);
  };
}

function countOf(n: unknown): number {
  const v = Math.floor(Number(n));
  return Number.isFinite(v) && v > 0 ? Math.min(v, 15) : 1;
}

/** The event sequence of a streamed Responses-API answer with one assistant message. */
export function responseEvents(model: string, deltas: string[], s: Pick<ResponsesStream, 'textDone' | 'completed' | 'failMessage'> = {}): object[] {
  const id = newId('resp_');
  const itemId = newId('msg_');
  const created = Math.floor(Date.now() / 1000);
  const text = deltas.join('');
  let seq = 0;
  const ev = (type: string, rest: object) => ({ type, sequence_number: seq++, ...rest });
  const base = { id, object: 'response', created_at: created, model, output: [] as object[], error: null };
  const part = (t: string) => ({ type: 'output_text', text: t, annotations: [] });
  const item = (status: string, content: object[]) => ({ id: itemId, type: 'message', status, role: 'assistant', content });
  const out: object[] = [
    ev('response.created', { response: { ...base, status: 'in_progress' } }),
    ev('response.in_progress', { response: { ...base, status: 'in_progress' } }),
    ev('response.output_item.added', { output_index: 0, item: item('in_progress', []) }),
    ev('response.content_part.added', { item_id: itemId, output_index: 0, content_index: 0, part: part('') }),
    ...deltas.map((delta) => ev('response.output_text.delta', { item_id: itemId, output_index: 0, content_index: 0, delta, logprobs: [] })),
  ];
  if (s.failMessage !== undefined) {
    out.push(ev('response.failed', { response: { ...base, status: 'failed', error: { code: 'server_error', message: s.failMessage } } }));
    return out;
  }
  if (s.textDone !== false) {
    out.push(ev('response.output_text.done', { item_id: itemId, output_index: 0, content_index: 0, text, logprobs: [] }));
    out.push(ev('response.content_part.done', { item_id: itemId, output_index: 0, content_index: 0, part: part(text) }));
  }
  out.push(ev('response.output_item.done', { output_index: 0, item: item('completed', [part(text)]) }));
  if (s.completed !== false) {
    out.push(
      ev('response.completed', {
        response: {
          ...base,
          status: 'completed',
          output: [item('completed', [part(text)])],
          usage: { input_tokens: 12, output_tokens: deltas.length, total_tokens: 12 + deltas.length },
        },
      }),
    );
  }
  return out;
}

const openai = new OpenAiService();
export default openai;
