// A plain-HTTP forward proxy on loopback: CONNECT tunnels and absolute-form requests, both
// limited to loopback targets, each recorded so tests can see that a client used it.

import * as http from 'node:http';
import * as net from 'node:net';
import type { ProxyRecord } from './types';

export interface ProxyOptions {
  /** Ask for Basic proxy credentials; requests without them get 407. */
  auth?: { username: string; password: string };
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '::1', '[::1]']);

function lowerHeaders(h: http.IncomingHttpHeaders): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(h)) if (v !== undefined) out[k] = Array.isArray(v) ? v.join(', ') : v;
  return out;
}

function splitHostPort(target: string): { host: string; port: number } | undefined {
  const m = /^(\[[^\]]+\]|[^:]+):(\d+)$/.exec(target);
  if (!m) return undefined;
  return { host: m[1]!, port: Number(m[2]) };
}

export class LoopbackProxy {
  readonly log: ProxyRecord[] = [];
  private server: http.Server;
  private sockets = new Set<net.Socket>();
  private nextId = 1;
  url = '';

  constructor(private readonly options: ProxyOptions = {}, private readonly changed: () => void = () => {}) {
    this.server = http.createServer((req, res) => this.forward(req, res));
    this.server.on('connect', (req: http.IncomingMessage, socket: net.Socket, head: Buffer) => this.tunnel(req, socket, head));
    this.server.on('connection', (s: net.Socket) => {
      this.sockets.add(s);
      s.on('close', () => this.sockets.delete(s));
    });
    this.server.on('clientError', (_e, s) => s.destroy());
  }

  async listen(): Promise<string> {
    await new Promise<void>((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    const { port } = this.server.address() as net.AddressInfo;
    this.url = `http://127.0.0.1:${port}`;
    return this.url;
  }

  private authorised(req: http.IncomingMessage): boolean {
    const { auth } = this.options;
    if (!auth) return true;
    const want = 'Basic ' + Buffer.from(`${auth.username}:${auth.password}`).toString('base64');
    return req.headers['proxy-authorization'] === want;
  }

  private record(kind: ProxyRecord['kind'], target: string, req: http.IncomingMessage, allowed: boolean, status: number): void {
    this.log.push({ id: this.nextId++, kind, target, headers: lowerHeaders(req.headers), allowed, status, time: Date.now() });
    this.changed();
  }

  private refusal(req: http.IncomingMessage, loopback: boolean): number {
    if (!this.authorised(req)) return 407;
    return loopback ? 0 : 403;
  }

  private tunnel(req: http.IncomingMessage, socket: net.Socket, head: Buffer): void {
    const target = req.url ?? '';
    const hp = splitHostPort(target);
    socket.on('error', () => socket.destroy());
    const refused = hp ? this.refusal(req, LOOPBACK.has(hp.host)) : 400;
    if (refused) {
      this.record('connect', target, req, false, refused);
      const extra = refused === 407 ? 'Proxy-Authenticate: Basic realm="kit"\r\n' : '';
      socket.end(`HTTP/1.1 ${refused} ${http.STATUS_CODES[refused]}\r\n${extra}Content-Length: 0\r\n\r\n`);
      return;
    }
    this.record('connect', target, req, true, 200);
    const host = hp!.host.replace(/^\[|\]$/g, '');
    const upstream = net.connect(hp!.port, host === 'localhost' ? '127.0.0.1' : host);
    this.sockets.add(upstream);
    upstream.on('close', () => this.sockets.delete(upstream));
    upstream.on('connect', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
    upstream.on('close', () => socket.destroy());
  }

  private forward(req: http.IncomingMessage, res: http.ServerResponse): void {
    let url: URL | undefined;
    try {
      url = new URL(req.url ?? '');
    } catch {
      url = undefined;
    }
    const refused = url && url.protocol === 'http:' ? this.refusal(req, LOOPBACK.has(url.hostname)) : 400;
    this.record('forward', req.url ?? '', req, !refused, refused || 200);
    if (refused) {
      res.writeHead(refused, refused === 407 ? { 'proxy-authenticate': 'Basic realm="kit"' } : {}).end();
      return;
    }
    const headers = { ...req.headers };
    for (const k of Object.keys(headers)) if (k.startsWith('proxy-')) delete headers[k];
    const up = http.request(
      { host: url!.hostname.replace(/^\[|\]$/g, ''), port: url!.port || 80, method: req.method, path: url!.pathname + url!.search, headers },
      (upRes) => {
        res.writeHead(upRes.statusCode ?? 502, upRes.headers);
        upRes.pipe(res);
      },
    );
    up.on('error', () => res.destroy());
    req.pipe(up);
  }

  clear(): void {
    this.log.length = 0;
  }

  async close(): Promise<void> {
    for (const s of this.sockets) s.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
