// Writes a scripted answer to an HTTP/1.1 or HTTP/2 (compat) response, honouring delays,
// chunking, back-pressure, scripted drops and a client that goes away half-way.

import * as http2 from 'node:http2';
import type * as http from 'node:http';
import * as zlib from 'node:zlib';
import { patternBytes } from './pattern';
import type { Answer, Chunk, KitIncoming, KitResponse, RecordedRequest } from './types';

/** One request/response pair as the kit tracks it. */
export interface Exchange {
  record: RecordedRequest;
  req: KitIncoming;
  res: KitResponse;
  h2: boolean;
  /** Aborted once the response side is closed, whatever the reason. */
  signal: AbortSignal;
  /** Called whenever the record changes, so waiters can look again. */
  changed(): void;
}

// Headers that HTTP/2 forbids; Node throws on them, so an answer written for h1 still works.
const H2_FORBIDDEN = new Set(['connection', 'keep-alive', 'proxy-connection', 'transfer-encoding', 'upgrade']);

export function sleep(ms: number, signal: AbortSignal): Promise<void> {
  if (ms <= 0 || signal.aborted) return Promise.resolve();
  return new Promise((resolve) => {
    const t = setTimeout(done, ms);
    function done() {
      clearTimeout(t);
      signal.removeEventListener('abort', done);
      resolve();
    }
    signal.addEventListener('abort', done, { once: true });
  });
}

function untilAbort(signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => (signal.aborted ? resolve() : signal.addEventListener('abort', () => resolve(), { once: true })));
}

function chunkBytes(c: Chunk): Buffer {
  return typeof c === 'string' ? Buffer.from(c, 'utf8') : Buffer.from(c.base64, 'base64');
}

function fixedBody(answer: Answer, headers: Record<string, string | string[]>): Buffer | undefined {
  if (answer.json !== undefined) {
    headers['content-type'] ??= 'application/json';
    return Buffer.from(JSON.stringify(answer.json), 'utf8');
  }
  if (answer.body !== undefined) {
    headers['content-type'] ??= 'text/plain; charset=utf-8';
    return Buffer.from(answer.body, 'utf8');
  }
  if (answer.bodyBase64 !== undefined) return Buffer.from(answer.bodyBase64, 'base64');
  return undefined;
}

function compress(body: Buffer, encoding: NonNullable<Answer['encoding']>): Buffer {
  switch (encoding) {
    case 'gzip':
      return zlib.gzipSync(body);
    case 'br':
      return zlib.brotliCompressSync(body);
    case 'deflate':
      return zlib.deflateSync(body);
  }
}

/** Cuts the exchange short on purpose; the record says the server did it. */
export function drop(x: Exchange, mode: 'connection' | 'stream' = 'connection'): void {
  x.record.serverDropped = true;
  x.changed();
  if (x.h2) {
    const stream = (x.res as http2.Http2ServerResponse).stream;
    if (mode === 'stream') stream.close(http2.constants.NGHTTP2_INTERNAL_ERROR);
    else stream.session?.destroy();
  } else {
    (x.req as http.IncomingMessage).socket.destroy();
  }
}

function bodyless(method: string, status: number): boolean {
  return method === 'HEAD' || status === 204 || status === 304 || (status >= 100 && status < 200);
}

export async function sendAnswer(x: Exchange, answer: Answer): Promise<void> {
  const { res, signal, record } = x;
  const headers: Record<string, string | string[]> = {};
  for (const [k, v] of Object.entries(answer.headers ?? {})) headers[k.toLowerCase()] = v;
  let status = answer.status ?? 200;
  if (answer.redirect !== undefined) {
    const r = typeof answer.redirect === 'string' ? { location: answer.redirect } : answer.redirect;
    status = answer.status ?? r.status ?? 302;
    headers['location'] = r.location;
  }

  await sleep(answer.delayMs ?? 0, signal);
  if (signal.aborted) return;
  if (answer.drop?.after === 'headers') return drop(x, answer.drop.mode);

  let body = fixedBody(answer, headers);
  if (body && answer.encoding) {
    body = compress(body, answer.encoding);
    headers['content-encoding'] = answer.encoding;
  }
  const noBody = bodyless(record.method, status);
  if (!answer.noContentLength && !noBody) {
    if (body) headers['content-length'] = String(body.length);
    else if (answer.generate) headers['content-length'] = String(answer.generate.size);
    else if (!answer.chunks) headers['content-length'] = '0';
  }
  if (x.h2) for (const k of Object.keys(headers)) if (H2_FORBIDDEN.has(k)) delete headers[k];

  record.status = status;
  x.changed();
  if (!x.h2 && answer.statusMessage !== undefined) {
    (res as http.ServerResponse).writeHead(status, answer.statusMessage, headers);
  } else {
    res.writeHead(status, headers);
  }
  // Streamed bodies need the headers on the wire now, not with the first (delayed) piece.
  if (!x.h2) (res as http.ServerResponse).flushHeaders();

  const dropAfter = typeof answer.drop?.after === 'number' ? answer.drop.after : undefined;
  const out = res as unknown as { write(c: Buffer, cb?: () => void): boolean };

  // Writes one piece; false means stop (client gone or scripted drop done).
  const write = async (piece: Buffer): Promise<boolean> => {
    if (signal.aborted) return false;
    if (dropAfter !== undefined && record.bytesSent + piece.length >= dropAfter) {
      const part = piece.subarray(0, dropAfter - record.bytesSent);
      if (part.length) {
        await new Promise<void>((resolve) => {
          out.write(part, () => resolve());
          signal.addEventListener('abort', () => resolve(), { once: true });
        });
        record.bytesSent += part.length;
      }
      // Give the last bytes a moment to leave before the cut.
      await sleep(20, signal);
      if (!signal.aborted) drop(x, answer.drop!.mode);
      return false;
    }
    const ok = out.write(piece);
    record.bytesSent += piece.length;
    if (!ok) {
      await new Promise<void>((resolve) => {
        const done = () => {
          res.off('drain', done);
          signal.removeEventListener('abort', done);
          resolve();
        };
        res.on('drain', done);
        signal.addEventListener('abort', done, { once: true });
      });
    }
    return !signal.aborted;
  };

  if (!noBody) {
    if (body) {
      if (!(await write(body))) return;
    } else if (answer.chunks) {
      const gone = answer.beforeChunk ? untilAbort(signal) : undefined;
      for (let i = 0; i < answer.chunks.length; i++) {
        if (i > 0) await sleep(answer.chunkDelayMs ?? 0, signal);
        if (i > 0 && answer.beforeChunk) await Promise.race([answer.beforeChunk(i), gone]);
        if (!(await write(chunkBytes(answer.chunks[i]!)))) return;
      }
    } else if (answer.generate) {
      const { size, chunkDelayMs = 0 } = answer.generate;
      const chunkSize = Math.max(1, Math.floor(answer.generate.chunkSize ?? 64 * 1024) || 64 * 1024);
      for (let off = 0; off < size; off += chunkSize) {
        if (off > 0) await sleep(chunkDelayMs, signal);
        if (!(await write(patternBytes(off, Math.min(chunkSize, size - off))))) return;
      }
    }
  }
  if (dropAfter !== undefined && !signal.aborted) return drop(x, answer.drop!.mode);
  if (answer.hold) {
    await untilAbort(signal);
    return;
  }
  res.end();
}
