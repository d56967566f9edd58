// Pieces the AI service emulations share: key checks, scripted failures, multipart and JSON
// request reading, server-sent-event framing, and small media files made in code.
// Not a module itself (no default export).

import { encodePng, encodeWav } from './placeholder-media';
import type { Answer, Chunk, RecordedRequest } from '../types';

// --- request reading --------------------------------------------------------------------

/** The key of "Authorization: Bearer <key>", or null when the header is missing or not Bearer. */
export function bearerKey(r: RecordedRequest): string | null {
  const m = /^Bearer\s+(.+)$/i.exec(r.headers['authorization'] ?? '');
  const key = m?.[1]?.trim();
  return key ? key : null;
}

export class BadRequest extends Error {}

/** The body parsed as JSON; BadRequest when it is not JSON. */
export function jsonBody(r: RecordedRequest): unknown {
  try {
    return JSON.parse(r.body.toString('utf8'));
  } catch {
    throw new BadRequest('the request body is not valid JSON');
  }
}

export type FormPart =
  | { name: string; kind: 'field'; value: string }
  | { name: string; kind: 'file'; filename: string; type: string; size: number; bytes: Buffer };

export interface MultipartRecord {
  /** The content-type header as sent. */
  contentType: string;
  boundary: string;
  /** Every part in the order it was sent. */
  parts: FormPart[];
}

/**
 * Parses a multipart/form-data body with the platform's own form parser, keeping the order of
 * the parts. BadRequest when the content type or its boundary is missing or the body is malformed.
 */
export async function parseMultipart(r: RecordedRequest): Promise<MultipartRecord> {
  const contentType = r.headers['content-type'] ?? '';
  if (!/^multipart\/form-data\b/i.test(contentType)) throw new BadRequest(`expected multipart/form-data, got "${contentType || 'no content type'}"`);
  const boundary = /;\s*boundary=("?)([^";]+)\1/i.exec(contentType)?.[2];
  if (!boundary) throw new BadRequest('the multipart content type has no boundary');
  let form: FormData;
  try {
    form = await new Request('https://kit.invalid/', { method: 'POST', headers: { 'content-type': contentType }, body: new Uint8Array(r.body) }).formData();
  } catch (e) {
    throw new BadRequest(`malformed multipart body: ${(e as Error).message}`);
  }
  const parts: FormPart[] = [];
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') parts.push({ name, kind: 'field', value });
    else {
      const bytes = Buffer.from(await value.arrayBuffer());
      parts.push({ name, kind: 'file', filename: value.name, type: value.type, size: bytes.length, bytes });
    }
  }
  return { contentType, boundary, parts };
}

/** A text field of a parsed form (the first with that name). */
export function formField(form: MultipartRecord, name: string): string | undefined {
  const p = form.parts.find((x) => x.name === name && x.kind === 'field');
  return p?.kind === 'field' ? p.value : undefined;
}

// --- keys and scripted failures ---------------------------------------------------------

/** Which keys an emulated service takes. Default: any non-empty key. */
export class KeyGate {
  private accepted: Set<string> | null = null;
  private rejected = new Set<string>();

  /** Only these keys are valid from now on (until reset). */
  accept(...keys: string[]): void {
    this.accepted = new Set(keys);
  }
  /** This key is refused as invalid. */
  reject(...keys: string[]): void {
    for (const k of keys) this.rejected.add(k);
  }
  valid(key: string | null): boolean {
    if (!key || this.rejected.has(key)) return false;
    return this.accepted === null || this.accepted.has(key);
  }
  reset(): void {
    this.accepted = null;
    this.rejected.clear();
  }
}

export interface FailureMatch<E extends string> {
  /** Only calls of this endpoint; all endpoints when left out. */
  endpoint?: E | E[];
  /** Only calls that carry this API key. */
  key?: string;
  /** How many calls it answers (default 1; Infinity for every call). */
  times?: number;
}

interface FailureEntry<E extends string> extends FailureMatch<E> {
  answer: Answer;
  used: number;
}

/** Answers queued to replace an endpoint's normal reply; the oldest matching one is used first. */
export class FailureQueue<E extends string> {
  private entries: FailureEntry<E>[] = [];

  add(answer: Answer, match: FailureMatch<E> = {}): void {
    this.entries.push({ ...match, answer, used: 0 });
  }

  take(endpoint: E, key: string | null): Answer | undefined {
    for (const e of this.entries) {
      if (e.used >= (e.times ?? 1)) continue;
      if (e.endpoint !== undefined && !(Array.isArray(e.endpoint) ? e.endpoint.includes(endpoint) : e.endpoint === endpoint)) continue;
      if (e.key !== undefined && e.key !== key) continue;
      e.used++;
      return e.answer;
    }
    return undefined;
  }

  reset(): void {
    this.entries = [];
  }
}

/** Ready-made failure answers. */
export const failures = {
  /** `status` with the OpenAI error envelope {error:{message, type, code}}. */
  json(status: number, message: string, extra: { type?: string; code?: string | null; headers?: Record<string, string> } = {}): Answer {
    return {
      status,
      headers: extra.headers,
      json: { error: { message, type: extra.type ?? (status >= 500 ? 'server_error' : 'invalid_request_error'), param: null, code: extra.code ?? null } },
    };
  },
  /** A gateway's HTML error page (default 502 Bad Gateway), typed text/html. */
  html(status = 502, title = '502 Bad Gateway'): Answer {
    return {
      status,
      headers: { 'content-type': 'text/html' },
      body: `<html>\r\n<head><title>${title}</title></head>\r\n<body>\r\n<center><h1>${title}</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n`,
    };
  },
  /** A status with an empty body. */
  empty(status: number): Answer {
    return { status, body: '' };
  },
  /** A body of plain text. */
  text(status: number, text: string): Answer {
    return { status, body: text };
  },
};

export function maskKey(key: string | null): string {
  if (!key) return '';
  return key.length <= 8 ? '****' : `${key.slice(0, 3)}****${key.slice(-4)}`;
}

// --- server-sent events -----------------------------------------------------------------

export interface SseFraming {
  /** "\r\n" line ends and separators instead of "\n". */
  crlf?: boolean;
  /** Leave out the blank line after the last event. */
  noFinalBlankLine?: boolean;
  /** Prefix each event with an "event: <name>" line taken from this member of the data. */
  eventField?: string;
}

/** Frames JSON events (or literal data texts such as "[DONE]") as server-sent events, one text per event. */
export function sseEvents(events: (object | string)[], framing: SseFraming = {}): string[] {
  const nl = framing.crlf ? '\r\n' : '\n';
  return events.map((ev, i) => {
    const lines: string[] = [];
    if (typeof ev === 'object' && framing.eventField) {
      const name = (ev as Record<string, unknown>)[framing.eventField];
      if (typeof name === 'string') lines.push(`event: ${name}`);
    }
    lines.push(`data: ${typeof ev === 'string' ? ev : JSON.stringify(ev)}`);
    const last = i === events.length - 1;
    return lines.join(nl) + (last && framing.noFinalBlankLine ? '' : nl + nl);
  });
}

export interface ChunkSplit {
  /** Cut right after the first byte of every multi-byte UTF-8 character, so pieces end inside characters. */
  utf8?: boolean;
  /** Cut between every "\r" and the "\n" after it. */
  crlf?: boolean;
  /** Cut every N bytes as well. */
  bytes?: number;
}

/**
 * Turns the event texts into body pieces: one piece per event, or, with `split`, the whole byte
 * stream cut at the requested places (pieces then no longer follow event boundaries).
 */
export function toChunks(texts: string[], split?: ChunkSplit): Chunk[] {
  if (!split || (!split.utf8 && !split.crlf && !split.bytes)) return texts;
  const all = Buffer.from(texts.join(''), 'utf8');
  const cuts = new Set<number>();
  for (let i = 1; i < all.length; i++) {
    const b = all[i]!;
    const prev = all[i - 1]!;
    if (split.utf8 && (b & 0xc0) === 0x80 && (prev & 0xc0) === 0xc0) cuts.add(i);
    if (split.crlf && b === 0x0a && prev === 0x0d) cuts.add(i);
    if (split.bytes && split.bytes > 0 && i % split.bytes === 0) cuts.add(i);
  }
  const sorted = [...cuts].sort((a, b) => a - b);
  const out: Chunk[] = [];
  let start = 0;
  for (const c of [...sorted, all.length]) {
    if (c > start) out.push({ base64: all.subarray(start, c).toString('base64') });
    start = c;
  }
  return out;
}

/** Splits a text into n roughly equal pieces by code point (never inside a character). */
export function splitText(text: string, n: number): string[] {
  const cps = [...text];
  const size = Math.max(1, Math.ceil(cps.length / Math.max(1, n)));
  const out: string[] = [];
  for (let i = 0; i < cps.length; i += size) out.push(cps.slice(i, i + size).join(''));
  return out;
}

// --- media made in code -----------------------------------------------------------------

/** A real RGB PNG of one colour (decodes in any browser), `width` x `height` pixels. */
export function solidPng(width: number, height: number, rgb: [number, number, number]): Buffer {
  const px = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; i++) px.set(rgb, i * 3);
  return encodePng(width, height, px);
}

/** Distinct colours so that image n of a reply can be told apart from image m. */
export function numberedPng(n: number): Buffer {
  const palette: [number, number, number][] = [
    [220, 40, 40],
    [40, 160, 60],
    [40, 80, 220],
    [230, 180, 20],
    [150, 50, 200],
  ];
  return solidPng(8, 8, palette[n % palette.length]!);
}

/** A 16-bit mono PCM WAV of a sine tone. */
export function sineWav(seconds = 0.25, hz = 440, sampleRate = 8000): Buffer {
  const samples = Math.round(seconds * sampleRate);
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / sampleRate) * 12000), i * 2);
  return encodeWav(data, sampleRate);
}

let idCounter = 0;
/** Short readable ids, unique within the process. */
export function newId(prefix: string): string {
  idCounter++;
  return `${prefix}${Date.now().toString(36)}${idCounter.toString(36).padStart(4, '0')}`;
}

/** What every AI service emulation scripts the same way: key rules, one-off failures, the call log. */
export abstract class ScriptedService<E extends string, C> {
  readonly keys = new KeyGate();
  calls: C[] = [];
  protected readonly failures = new FailureQueue<E>();

  /** Only these keys are valid (until reset); others are refused as the service refuses them. */
  acceptKeys(...keys: string[]): this {
    this.keys.accept(...keys);
    return this;
  }
  /** Calls with these keys are refused on every endpoint. */
  rejectKey(...keys: string[]): this {
    this.keys.reject(...keys);
    return this;
  }
  /** Answers the next matching call(s) with `answer` instead of the normal reply. */
  fail(answer: Answer, match: FailureMatch<E> = {}): this {
    this.failures.add(answer, match);
    return this;
  }
  protected resetScripts(): void {
    this.calls = [];
    this.keys.reset();
    this.failures.reset();
  }
}
