// The generation endpoints of an OpenAI-format gateway: images, edits, responses (SSE),
// speech and video tasks. With an upstream it forwards each request unchanged (only the key is
// swapped for the upstream's) and streams the answer back; without one it answers with
// placeholder media. Callers must present a key the gateway accepts.

import { randomBytes } from 'node:crypto';
import * as http from 'node:http';
import * as https from 'node:https';
import type { KitModule, ModuleApi } from '../kit';
import type { Answer, HandlerContext, RecordedRequest } from '../types';
import { placeholderPng, placeholderSize, placeholderText, placeholderWav } from './placeholder-media';

export interface Upstream {
  /** An OpenAI-compatible base address, with or without "/v1" at the end (http or https). */
  baseUrl: string;
  apiKey: string;
  /** Extra CA to trust for an https upstream (tests); the system's roots otherwise. */
  ca?: string;
}

export interface MediaGatewayOptions {
  /** Whether a bearer key may use the gateway. */
  acceptKey(key: string): boolean;
  upstream?: Upstream;
  /** Bytes of the placeholder video; null answers video tasks as failed. */
  placeholderMp4?: Buffer | null;
  /** A placeholder video task completes this long after creation (default 3000 ms). */
  videoReadyAfterMs?: number;
  /** Delay between the streamed pieces of a placeholder reply (default 40 ms). */
  textDelayMs?: number;
  gatewayPath?: string;
  /** One line per request: method, path, status, mode. Never headers or bodies. */
  log?(line: string): void;
}

export const GATEWAY_ROUTES = [
  ['POST', '/images/generations'],
  ['POST', '/images/edits'],
  ['POST', '/responses'],
  ['POST', '/audio/speech'],
  ['POST', '/videos'],
  ['POST', '/videos/generations'],
] as const;

const HOP_BY_HOP = new Set(['connection', 'keep-alive', 'proxy-connection', 'proxy-authenticate', 'proxy-authorization', 'te', 'trailer', 'transfer-encoding', 'upgrade', 'host']);

const PLACEHOLDER_HEADER = { 'x-velmora-placeholder': '1' };

function id(prefix: string): string {
  return `${prefix}${randomBytes(12).toString('hex')}`;
}

function bearer(r: RecordedRequest): string {
  const m = /^Bearer\s+(.+)$/i.exec(r.headers['authorization'] ?? '');
  return m ? m[1]!.trim() : '';
}

function jsonBody(r: RecordedRequest): Record<string, unknown> {
  try {
    const v = JSON.parse(r.body.toString('utf8')) as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

async function formFields(r: RecordedRequest): Promise<Record<string, string>> {
  const type = r.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) return {};
  try {
    const form = await new Response(new Uint8Array(r.body), { headers: { 'content-type': type } }).formData();
    const out: Record<string, string> = {};
    for (const [k, v] of form) if (typeof v === 'string' && !(k in out)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

function imageCount(n: unknown): number {
  const v = Math.floor(Math.abs(Number(n)));
  return Number.isFinite(v) && v > 0 ? Math.min(v, 15) : 1;
}

/** Joins an upstream base and a path below "/v1", adding "/v1" once. */
export function upstreamUrl(baseUrl: string, pathBelowV1: string): URL {
  let base = baseUrl.trim().replace(/\/+$/, '');
  if (!/\/v1$/i.test(base)) base += '/v1';
  return new URL(base + pathBelowV1);
}

function promptText(input: unknown): string {
  if (typeof input === 'string') return input;
  if (!Array.isArray(input)) return '';
  const texts: string[] = [];
  for (const m of input) {
    const c = (m as { role?: string; content?: unknown }).content;
    if ((m as { role?: string }).role === 'system') continue;
    if (typeof c === 'string') texts.push(c);
    else if (Array.isArray(c)) for (const p of c) if (typeof (p as { text?: unknown }).text === 'string') texts.push((p as { text: string }).text);
  }
  return texts.at(-1) ?? '';
}

interface VideoTask {
  id: string;
  model: string;
  createdAt: number;
}

export class MediaGateway implements KitModule {
  readonly name = 'media-gateway';
  private readonly o: MediaGatewayOptions;
  private readonly path: string;
  private tasks = new Map<string, VideoTask>();

  constructor(options: MediaGatewayOptions) {
    this.o = options;
    this.path = options.gatewayPath ?? '/v1';
  }

  get forwarding(): boolean {
    return Boolean(this.o.upstream);
  }

  reset(): void {
    this.tasks.clear();
  }

  install({ route }: ModuleApi): void {
    for (const [method, p] of GATEWAY_ROUTES) {
      route({ name: `gateway:${p}`, method, path: this.path + p, handler: (ctx) => this.serve(ctx, () => this.placeholder(ctx.request, p)) });
    }
    route({
      name: 'gateway:video-task',
      method: 'GET',
      prefix: `${this.path}/videos/`,
      handler: (ctx) => this.serve(ctx, () => this.videoTask(ctx.request)),
    });
  }

  private async serve(ctx: HandlerContext, local: () => Answer | Promise<Answer>): Promise<Answer | void> {
    const r = ctx.request;
    const key = bearer(r);
    const pathOnly = r.path.split('?', 1)[0];
    if (!key || !this.o.acceptKey(key)) {
      this.o.log?.(`${r.method} ${pathOnly} 401 (unknown key)`);
      return { status: 401, json: { error: { message: 'Invalid API key', type: 'invalid_request_error', code: 'invalid_api_key' } } };
    }
    if (this.o.upstream) return this.forward(ctx, this.o.upstream);
    const answer = await local();
    this.o.log?.(`${r.method} ${pathOnly} ${answer.status ?? 200} (placeholder)`);
    return answer;
  }

  // --- forwarding -------------------------------------------------------------------------

  private forward(ctx: HandlerContext, up: Upstream): Promise<void> {
    const r = ctx.request;
    const below = r.path.slice(this.path.length);
    const target = upstreamUrl(up.baseUrl, below);
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(r.headers)) {
      if (HOP_BY_HOP.has(k) || k === 'authorization' || k === 'content-length' || k === 'cookie') continue;
      headers[k] = v;
    }
    headers['authorization'] = `Bearer ${up.apiKey}`;
    if (r.method !== 'GET' && r.method !== 'HEAD') headers['content-length'] = String(r.body.length);
    const mod = target.protocol === 'http:' ? http : https;
    const pathOnly = r.path.split('?', 1)[0];
    return new Promise<void>((resolve) => {
      const req = mod.request(target, { method: r.method, headers, ...(up.ca && target.protocol === 'https:' ? { ca: up.ca } : {}) }, (res) => {
        const out: Record<string, string | string[]> = {};
        for (const [k, v] of Object.entries(res.headers)) {
          if (v === undefined || HOP_BY_HOP.has(k)) continue;
          out[k] = k === 'location' && typeof v === 'string' ? this.rewriteLocation(v, up, r) : v;
        }
        this.o.log?.(`${r.method} ${pathOnly} ${res.statusCode} (forwarded)`);
        ctx.res.writeHead(res.statusCode ?? 502, out);
        res.pipe(ctx.res as NodeJS.WritableStream);
        res.on('error', () => ctx.res.destroy());
        res.on('end', () => resolve());
        ctx.res.on('close', () => {
          res.destroy();
          resolve();
        });
      });
      ctx.signal.addEventListener('abort', () => req.destroy(), { once: true });
      req.on('error', (e: NodeJS.ErrnoException) => {
        if (!ctx.res.headersSent) {
          // The reason, never the request: no key goes into answers or logs.
          const body = JSON.stringify({ error: { message: `upstream unreachable (${e.code ?? 'error'})`, type: 'upstream_error' } });
          this.o.log?.(`${r.method} ${pathOnly} 502 (upstream unreachable: ${e.code ?? 'error'})`);
          ctx.res.writeHead(502, { 'content-type': 'application/json', 'content-length': String(Buffer.byteLength(body)) });
          ctx.res.end(body);
        } else ctx.res.destroy();
        resolve();
      });
      req.end(r.method === 'GET' || r.method === 'HEAD' ? undefined : r.body);
    });
  }

  /** A location on the upstream points back at this gateway, so the client keeps talking to us. */
  private rewriteLocation(location: string, up: Upstream, r: RecordedRequest): string {
    const base = upstreamUrl(up.baseUrl, '').href.replace(/\/$/, '');
    if (!location.startsWith(base)) return location;
    return `https://${r.authority}${this.path}${location.slice(base.length)}`;
  }

  // --- placeholders -------------------------------------------------------------------------

  private async placeholder(r: RecordedRequest, p: string): Promise<Answer> {
    switch (p) {
      case '/images/generations':
      case '/images/edits': {
        const f = p === '/images/edits' ? await formFields(r) : jsonBody(r);
        const { width, height } = placeholderSize(f.size);
        const n = imageCount(f.n);
        const data = Array.from({ length: n }, (_, i) => ({
          b64_json: placeholderPng(width, height, i).toString('base64'),
          revised_prompt: '[placeholder] no model was called',
        }));
        return { headers: PLACEHOLDER_HEADER, json: { created: Math.floor(Date.now() / 1000), data } };
      }
      case '/responses':
        return this.responses(r);
      case '/audio/speech':
        return { headers: { ...PLACEHOLDER_HEADER, 'content-type': 'audio/wav' }, bodyBase64: placeholderWav().toString('base64') };
      default: {
        const f = p === '/videos' ? await formFields(r) : jsonBody(r);
        const task: VideoTask = { id: id('video_'), model: typeof f.model === 'string' ? f.model : '', createdAt: Date.now() };
        this.tasks.set(task.id, task);
        return { headers: PLACEHOLDER_HEADER, json: this.taskRecord(task) };
      }
    }
  }

  private responses(r: RecordedRequest): Answer {
    const body = jsonBody(r);
    const text = placeholderText(promptText(body.input));
    const respId = id('resp_');
    const itemId = id('msg_');
    const model = typeof body.model === 'string' ? body.model : '';
    const response = (status: string, withText: boolean) => ({
      id: respId,
      object: 'response',
      created_at: Math.floor(Date.now() / 1000),
      status,
      model,
      output: withText
        ? [{ id: itemId, type: 'message', status: 'completed', role: 'assistant', content: [{ type: 'output_text', text, annotations: [] }] }]
        : [],
    });
    if (body.stream !== true) return { headers: PLACEHOLDER_HEADER, json: { ...response('completed', true), output_text: text } };
    let seq = 0;
    const event = (type: string, fields: Record<string, unknown>) => `event: ${type}\ndata: ${JSON.stringify({ type, sequence_number: seq++, ...fields })}\n\n`;
    const pieces = text.match(/[\s\S]{1,12}/gu) ?? [];
    return {
      headers: { ...PLACEHOLDER_HEADER, 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-cache' },
      chunkDelayMs: this.o.textDelayMs ?? 40,
      chunks: [
        event('response.created', { response: response('in_progress', false) }),
        ...pieces.map((delta) => event('response.output_text.delta', { item_id: itemId, output_index: 0, content_index: 0, delta })),
        event('response.output_text.done', { item_id: itemId, output_index: 0, content_index: 0, text }),
        event('response.completed', { response: response('completed', true) }),
      ],
    };
  }

  private taskRecord(t: VideoTask): Record<string, unknown> {
    const age = Date.now() - t.createdAt;
    const ready = age >= (this.o.videoReadyAfterMs ?? 3000);
    const base = { id: t.id, object: 'video', model: t.model, created_at: Math.floor(t.createdAt / 1000) };
    if (!this.o.placeholderMp4) {
      return { ...base, status: 'failed', error: { message: '占位视频不可用（未安装 ffmpeg） / placeholder video unavailable: ffmpeg is not installed' } };
    }
    if (!ready) return { ...base, status: age < 500 ? 'queued' : 'in_progress', progress: Math.min(99, Math.floor((age / (this.o.videoReadyAfterMs ?? 3000)) * 100)) };
    return { ...base, status: 'completed', progress: 100, seconds: '1', size: '320x240' };
  }

  private videoTask(r: RecordedRequest): Answer {
    const rest = r.path.split('?', 1)[0]!.slice(`${this.path}/videos/`.length);
    const [rawId = '', sub] = rest.split('/');
    const task = this.tasks.get(decodeURIComponent(rawId));
    if (!task || (sub !== undefined && sub !== 'content')) return { status: 404, json: { error: { message: 'video task not found', type: 'invalid_request_error' } } };
    const record = this.taskRecord(task);
    if (sub === undefined) return { headers: PLACEHOLDER_HEADER, json: record };
    if (record.status !== 'completed') return { status: 409, json: { error: { message: 'video is not ready yet', type: 'invalid_request_error' } } };
    return {
      headers: { ...PLACEHOLDER_HEADER, 'content-type': 'video/mp4', 'content-disposition': 'inline; filename="placeholder.mp4"' },
      bodyBase64: this.o.placeholderMp4!.toString('base64'),
    };
  }
}

export function createMediaGateway(options: MediaGatewayOptions): MediaGateway {
  return new MediaGateway(options);
}
