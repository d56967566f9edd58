// fetch() for tests against the server kit: the request is built by the platform's own Request
// (so FormData gets its real multipart encoding and boundary), sent over https with the kit's CA,
// and the answer comes back as a streaming Response. Node's global fetch cannot take a CA.

import * as https from 'node:https';
import { Readable } from 'node:stream';
import type { Kit } from '../server-kit';

export async function kitFetch(kit: Kit, url: string, init: RequestInit = {}): Promise<Response> {
  const request = new Request(url, init);
  const body = request.body ? Buffer.from(await request.arrayBuffer()) : undefined;
  const headers: Record<string, string> = {};
  request.headers.forEach((v, k) => (headers[k] = v));
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method: request.method, headers, ca: kit.caPem, agent: false, signal: init.signal ?? undefined });
    req.on('error', reject);
    req.on('response', (res) => {
      const h = new Headers();
      for (const [k, v] of Object.entries(res.headers)) {
        if (v === undefined) continue;
        for (const one of Array.isArray(v) ? v : [v]) h.append(k, one);
      }
      const status = res.statusCode ?? 0;
      const empty = status === 204 || status === 304 || request.method === 'HEAD';
      resolve(new Response(empty ? null : (Readable.toWeb(res) as ReadableStream<Uint8Array>), { status, statusText: res.statusMessage, headers: h }));
    });
    req.end(body);
  });
}

/** Reads a body piece by piece, as the pieces arrive. */
export async function readPieces(res: Response): Promise<Uint8Array[]> {
  const pieces: Uint8Array[] = [];
  const reader = res.body!.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return pieces;
    pieces.push(value);
  }
}
