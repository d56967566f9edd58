// The kit: HTTPS origins (h2 + HTTP/1.1 through ALPN) from one per-run CA, an optional
// plain-http listener and CONNECT proxy, a recorder of every request, scripted routes, a few
// built-in endpoints and the JSON control endpoints the CLI exposes.

import { createHash } from 'node:crypto';
import * as http from 'node:http';
import * as http2 from 'node:http2';
import type * as net from 'node:net';
import type * as tls from 'node:tls';
import { createTestCa, type TestCa } from './ca';
import { LoopbackProxy, type ProxyOptions } from './proxy';
import { reapDeadSockets } from './deadSockets';
import { drop, sendAnswer, type Exchange } from './respond';
import { matchesFilter, RouteTable, validateRoute } from './routes';
import type {
  Answer,
  ConnectionRecord,
  HandlerContext,
  KitIncoming,
  KitResponse,
  ProxyRecord,
  RecordedRequest,
  RecordedRequestJson,
  RequestFilter,
  RouteDef,
  WaitUntil,
} from './types';

export interface KitOptions {
  /** HTTPS origins to start now (default 1); more can follow with `startServer()`. */
  origins?: number;
  /** The CONNECT proxy (default on). */
  proxy?: boolean | ProxyOptions;
  /** The plain-http listener (default on). */
  plainHttp?: boolean;
  /** Request bodies are recorded up to this many bytes (default 16 MiB); longer ones are hashed only. */
  maxRecordedBody?: number;
  /** Service emulations to install (see KitModule). */
  modules?: KitModule[];
  /** Keep at most this many finished requests (oldest dropped first); all when unset. For long runs. */
  maxRecords?: number;
}

/** What the CLI prints as its ready line. */
export interface KitInfo {
  origins: string[];
  proxy: string | null;
  plainHttp: string | null;
  caFile: string;
  control: string;
}

/** A service emulation: installs its routes once; they survive `reset()`, test routes override them. */
export interface KitModule {
  name: string;
  install(api: ModuleApi): void | Promise<void>;
  /** Forget per-test state (issued tokens, created tasks...). Called by `kit.reset()`. */
  reset?(): void;
}

export interface ModuleApi {
  kit: Kit;
  route(def: RouteDef): number;
}

export type RequestPredicate = RequestFilter | ((r: RecordedRequest) => boolean);

export interface WaitOptions {
  /**
   * headers: seen; received (default): body read (or the exchange ended first); ended: response
   * complete, closed or dropped; closed: the client closed it before the response was complete.
   */
  until?: WaitUntil;
  /** Wait for the count-th matching request (default 1). */
  count?: number;
  timeoutMs?: number;
}

interface Listener {
  origin: string;
  tls: boolean;
  server: net.Server;
  sockets: Set<net.Socket>;
  byPort: Map<number, ConnectionRecord>;
}

interface Waiter {
  pred: (r: RecordedRequest) => boolean;
  until: WaitUntil;
  count: number;
  resolve(r: RecordedRequest): void;
  reject(e: Error): void;
}

const CONTROL = new Set(['routes', 'reset', 'requests', 'wait', 'connections', 'proxy', 'info']);

function now(): number {
  return performance.timeOrigin + performance.now();
}

export function requestToJson(r: RecordedRequest): RecordedRequestJson {
  return { ...r, body: r.body.toString('base64') };
}

function toPredicate(p: RequestPredicate, origins: readonly string[]): (r: RecordedRequest) => boolean {
  return typeof p === 'function' ? p : (r) => matchesFilter(p, r, origins);
}

function reached(r: RecordedRequest, until: WaitUntil): boolean | 'never' {
  const ended = r.endTime !== undefined;
  switch (until) {
    case 'headers':
      return true;
    case 'received':
      return r.bodyComplete || ended;
    case 'ended':
      return ended;
    case 'closed':
      return ended ? (r.clientClosed ? true : 'never') : false;
  }
}

function readAll(req: KitIncoming): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    req.on('data', (c: Buffer) => parts.push(c));
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

export class Kit {
  readonly ca: TestCa;
  readonly origins: string[] = [];
  plainHttp: string | null = null;
  proxy: string | null = null;
  private listeners: Listener[] = [];
  private proxyServer?: LoopbackProxy;
  private readonly routes = new RouteTable();
  private records: RecordedRequest[] = [];
  private conns: ConnectionRecord[] = [];
  private waiters = new Set<Waiter>();
  private reaper: NodeJS.Timeout | undefined;
  /** Open connections, each with its "localPort:remotePort". */
  private live = new Map<net.Socket, string>();
  private modules: KitModule[] = [];
  private nextRequestId = 1;
  private nextConnId = 1;
  private closing = false;
  private readonly maxRecordedBody: number;
  private readonly maxRecords: number;

  constructor(options: KitOptions = {}) {
    this.ca = createTestCa();
    this.maxRecordedBody = options.maxRecordedBody ?? 16 * 1024 * 1024;
    this.maxRecords = options.maxRecords ?? Infinity;
  }

  get caFile(): string {
    return this.ca.caFile;
  }
  get caPem(): string {
    return this.ca.caPem;
  }
  /** The first HTTPS origin. */
  get origin(): string {
    return this.origins[0]!;
  }
  get control(): string {
    return `${this.origin}/__kit`;
  }

  /** `path` on HTTPS origin number `origin`. */
  url(path = '/', origin = 0): string {
    const base = this.origins[origin];
    if (!base) throw new Error(`no origin ${origin}`);
    return base + path;
  }

  plainUrl(path = '/'): string {
    if (!this.plainHttp) throw new Error('the plain-http listener is off');
    return this.plainHttp + path;
  }

  info(): KitInfo {
    return { origins: [...this.origins], proxy: this.proxy, plainHttp: this.plainHttp, caFile: this.caFile, control: this.control };
  }

  // --- listeners ------------------------------------------------------------------------

  /** Starts one more HTTPS origin with the same CA and returns its origin URL. */
  async startServer(): Promise<string> {
    const server = http2.createSecureServer({ key: this.ca.keyPem, cert: this.ca.certPem, allowHTTP1: true });
    const listener = await this.listen(server, true, 'https');
    server.on('request', (req: KitIncoming, res: KitResponse) => this.onRequest(listener, req, res));
    server.on('secureConnection', (s: tls.TLSSocket) => this.trackConnection(listener, s, s.alpnProtocol || 'http/1.1'));
    server.on('sessionError', () => {});
    server.on('tlsClientError', () => {});
    this.origins.push(listener.origin);
    return listener.origin;
  }

  private async startPlain(): Promise<void> {
    const server = http.createServer();
    const listener = await this.listen(server, false, 'http');
    server.on('request', (req: http.IncomingMessage, res: http.ServerResponse) => this.onRequest(listener, req, res));
    server.on('connection', (s: net.Socket) => this.trackConnection(listener, s, 'plain'));
    server.on('clientError', (_e, s) => s.destroy());
    this.plainHttp = listener.origin;
  }

  private async listen(server: net.Server, isTls: boolean, scheme: string): Promise<Listener> {
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const { port } = server.address() as net.AddressInfo;
    const listener: Listener = { origin: `${scheme}://127.0.0.1:${port}`, tls: isTls, server, sockets: new Set(), byPort: new Map() };
    server.on('connection', (s: net.Socket) => {
      listener.sockets.add(s);
      s.on('close', () => listener.sockets.delete(s));
    });
    this.listeners.push(listener);
    return listener;
  }

  private trackConnection(listener: Listener, socket: net.Socket, protocol: string): void {
    const rec: ConnectionRecord = { id: this.nextConnId++, origin: listener.origin, protocol, remotePort: socket.remotePort ?? 0, openedAt: now() };
    this.conns.push(rec);
    listener.byPort.set(rec.remotePort, rec);
    if (socket.localPort !== undefined) this.live.set(socket, `${socket.localPort}:${rec.remotePort}`);
    socket.on('close', () => {
      this.live.delete(socket);
      rec.closedAt = now();
      if (listener.byPort.get(rec.remotePort) === rec) listener.byPort.delete(rec.remotePort);
    });
  }

  async startAll(options: KitOptions): Promise<void> {
    for (let i = 0; i < Math.max(1, options.origins ?? 1); i++) await this.startServer();
    if (options.plainHttp !== false) await this.startPlain();
    if (options.proxy !== false) {
      this.proxyServer = new LoopbackProxy(typeof options.proxy === 'object' ? options.proxy : {});
      this.proxy = await this.proxyServer.listen();
    }
    for (const m of options.modules ?? []) await this.use(m);
  }

  // --- routes and modules ---------------------------------------------------------------

  /** Adds a test route (cleared by `reset()`); the newest matching route answers. Returns its id. */
  route(def: RouteDef): number {
    return this.routes.add(def, 'test');
  }

  unroute(id: number): boolean {
    return this.routes.remove(id);
  }

  async use(module: KitModule): Promise<void> {
    this.modules.push(module);
    await module.install({ kit: this, route: (def) => this.routes.add(def, 'base') });
  }

  /** Between tests: test routes, recorded requests, connections and proxy log go; modules forget their state. */
  reset(): void {
    this.routes.reset();
    this.records = [];
    this.conns = this.conns.filter((c) => c.closedAt === undefined);
    this.proxyServer?.clear();
    for (const w of this.waiters) w.reject(new Error('kit reset while waiting'));
    this.waiters.clear();
    for (const m of this.modules) m.reset?.();
  }

  // --- recorder ---------------------------------------------------------------------------

  requests(filter?: RequestPredicate): RecordedRequest[] {
    const all = this.records.map((r) => ({ ...r }));
    return filter ? all.filter(toPredicate(filter, this.origins)) : all;
  }

  connections(): ConnectionRecord[] {
    return this.conns.map((c) => ({ ...c }));
  }

  proxyLog(): ProxyRecord[] {
    return this.proxyServer ? this.proxyServer.log.map((p) => ({ ...p })) : [];
  }

  waitForRequest(pred: RequestPredicate, options: WaitOptions = {}): Promise<RecordedRequest> {
    const { until = 'received', count = 1, timeoutMs = 5000 } = options;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.delete(waiter);
        const seen = this.records.map((r) => `${r.method} ${r.path}`).join(', ') || 'none';
        reject(new Error(`no request reached "${until}" within ${timeoutMs} ms (seen: ${seen})`));
      }, timeoutMs);
      const waiter: Waiter = {
        pred: toPredicate(pred, this.origins),
        until,
        count,
        resolve: (r) => {
          clearTimeout(timer);
          resolve(r);
        },
        reject: (e) => {
          clearTimeout(timer);
          reject(e);
        },
      };
      this.waiters.add(waiter);
      this.check(waiter);
      if (until === 'closed') this.watchForDeadSockets();
    });
  }

  private check(w: Waiter): void {
    let n = 0;
    for (const r of this.records) {
      if (!w.pred(r) || ++n < w.count) continue;
      const state = reached(r, w.until);
      if (state === false) return;
      this.waiters.delete(w);
      if (state === 'never') w.reject(new Error(`request ${r.id} (${r.method} ${r.path}) ended without the client closing it`));
      else w.resolve({ ...r });
      return;
    }
  }

  // While someone waits for a client to close, connections the kernel dropped are ended here.
  private watchForDeadSockets(): void {
    if (this.reaper) return;
    this.reaper = setInterval(() => {
      if (![...this.waiters].some((w) => w.until === 'closed')) {
        clearInterval(this.reaper);
        this.reaper = undefined;
        return;
      }
      reapDeadSockets(this.live);
    }, 200);
    this.reaper.unref();
  }

  private changed = (): void => {
    for (const w of [...this.waiters]) this.check(w);
  };

  // --- request handling -----------------------------------------------------------------

  private onRequest(listener: Listener, req: KitIncoming, res: KitResponse): void {
    const path = req.url ?? '/';
    const name = path.startsWith('/__kit/') ? path.slice(7).split(/[/?]/, 1)[0]! : '';
    if (listener.tls && CONTROL.has(name)) {
      this.handleControl(name, req, res).catch((e: Error) => this.fail(res, 400, e));
      return;
    }

    const h2 = req.httpVersion === '2.0';
    const rawHeaders: [string, string][] = [];
    for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) {
      const n = req.rawHeaders[i]!.toLowerCase();
      if (!n.startsWith(':')) rawHeaders.push([n, req.rawHeaders[i + 1]!]);
    }
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) {
      if (!k.startsWith(':') && v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
    }
    const record: RecordedRequest = {
      id: this.nextRequestId++,
      origin: listener.origin,
      connection: listener.byPort.get(req.socket?.remotePort ?? -1)?.id ?? 0,
      method: req.method ?? 'GET',
      path,
      authority: String((h2 ? req.headers[':authority'] : undefined) ?? req.headers.host ?? ''),
      headers,
      rawHeaders,
      body: Buffer.alloc(0),
      bodyLength: 0,
      bodySha256: '',
      bodyTruncated: false,
      httpVersion: h2 ? '2.0' : '1.1',
      time: now(),
      bodyComplete: false,
      bytesSent: 0,
      finished: false,
      clientClosed: false,
      serverDropped: false,
    };
    this.records.push(record);
    if (this.records.length > this.maxRecords) {
      const ended = this.records.findIndex((r) => r.endTime !== undefined);
      if (ended >= 0) this.records.splice(ended, 1);
    }

    const ac = new AbortController();
    const x: Exchange = { record, req, res, h2, signal: ac.signal, changed: this.changed };
    // A peer reset makes Node end the h2 stream itself (emitting "aborted" first), so a
    // finish after an abort is not a complete answer.
    let aborted = false;
    const onFinish = () => {
      if (aborted) return;
      record.finished = true;
      this.changed();
    };
    const onClose = () => {
      if (!record.finished && !record.serverDropped && !this.closing) record.clientClosed = true;
      record.endTime = now();
      ac.abort();
      this.changed();
    };
    // The compat response reports "finish" even when the peer reset the stream, so over h2
    // only the stream's own writable finish means the answer went out whole.
    const sink = h2 ? (res as http2.Http2ServerResponse).stream : (res as http.ServerResponse);
    if (h2) sink.once('aborted', () => (aborted = true));
    sink.once('finish', onFinish);
    sink.once('close', onClose);
    sink.on('error', () => {});
    req.on('error', () => {});

    const hash = createHash('sha256');
    const parts: Buffer[] = [];
    let kept = 0;
    req.on('data', (c: Buffer) => {
      record.bodyLength += c.length;
      hash.update(c);
      if (kept < this.maxRecordedBody) {
        const take = c.subarray(0, this.maxRecordedBody - kept);
        parts.push(take);
        kept += take.length;
      }
      if (record.bodyLength > kept) record.bodyTruncated = true;
    });
    const received = new Promise<boolean>((resolve) => {
      req.on('end', () => resolve(true));
      ac.signal.addEventListener('abort', () => resolve(false), { once: true });
    });
    this.changed();
    received
      .then(async (complete) => {
        record.body = Buffer.concat(parts);
        record.bodySha256 = hash.digest('hex');
        record.bodyComplete = complete;
        this.changed();
        if (complete) await this.dispatch(x);
      })
      .catch((e: Error) => {
        process.stderr.write(`server-kit: ${record.method} ${record.path}: ${e.stack ?? e}\n`);
        if (!res.headersSent) this.fail(res, 500, e);
        else drop(x);
      });
  }

  private async dispatch(x: Exchange): Promise<void> {
    const { record } = x;
    const taken = this.routes.take(record, this.origins);
    if (taken) {
      record.route = taken.def.name ?? taken.def.path ?? taken.def.prefix;
      if (taken.def.handler) {
        const ctx: HandlerContext = {
          request: { ...record },
          call: taken.call,
          req: x.req,
          res: x.res,
          signal: x.signal,
          send: (a) => sendAnswer(x, a),
        };
        const answer = await taken.def.handler(ctx);
        if (answer) await sendAnswer(x, answer);
        return;
      }
      await sendAnswer(x, taken.answer!);
      return;
    }
    const builtin = this.builtin(x);
    if (builtin) {
      await sendAnswer(x, builtin);
      return;
    }
    record.route = 'default';
    await sendAnswer(x, { status: 404, json: { error: 'no route', method: record.method, path: record.path } });
  }

  private builtin(x: Exchange): Answer | undefined {
    const { record } = x;
    if (!record.path.startsWith('/__kit/')) return undefined;
    const url = new URL(record.path, 'https://kit.invalid');
    const q = url.searchParams;
    const name = url.pathname.slice(7);
    const answer = ((): Answer | undefined => {
      switch (name) {
        case 'echo':
          return {
            json: {
              method: record.method,
              path: record.path,
              httpVersion: record.httpVersion,
              authority: record.authority,
              headers: record.headers,
              rawHeaders: record.rawHeaders,
              bodyLength: record.bodyLength,
              sha256: record.bodySha256,
              ...(record.bodyLength <= 64 * 1024 ? { bodyBase64: record.body.toString('base64') } : {}),
            },
          };
        case 'bytes': {
          const size = Number(q.get('size') ?? '0');
          if (!Number.isSafeInteger(size) || size < 0) return { status: 400, json: { error: 'bad size' } };
          const dropAfter = q.get('dropAfter');
          return {
            headers: { 'content-type': 'application/octet-stream' },
            generate: { size, chunkSize: Number(q.get('chunkSize') ?? 64 * 1024), chunkDelayMs: Number(q.get('delayMs') ?? 0) || 0 },
            ...(dropAfter !== null ? { drop: { after: Number(dropAfter) } } : {}),
          };
        }
        case 'sink':
          return { json: { bytes: record.bodyLength, sha256: record.bodySha256 } };
        case 'set-cookie': {
          const secure = x.record.origin.startsWith('https:') ? '; Secure' : '';
          const cookies = [...q].map(([k, v]) => `${k}=${v}; Path=/; Max-Age=86400${secure}`);
          return { headers: { 'set-cookie': cookies }, json: { set: cookies } };
        }
        case 'cookies':
          return { json: { cookie: record.headers['cookie'] ?? null } };
        default:
          return undefined;
      }
    })();
    if (answer) record.route = `builtin:${name}`;
    return answer;
  }

  // --- control endpoints ----------------------------------------------------------------

  private json(res: KitResponse, status: number, value: unknown): void {
    const body = Buffer.from(JSON.stringify(value));
    res.writeHead(status, { 'content-type': 'application/json', 'content-length': String(body.length) });
    res.end(body);
  }

  private fail(res: KitResponse, status: number, e: Error): void {
    if (res.headersSent) return void res.end();
    this.json(res, status, { error: e.message });
  }

  private filterFromQuery(q: URLSearchParams): RequestFilter {
    const f: RequestFilter = {};
    for (const k of ['method', 'path', 'prefix'] as const) {
      const v = q.get(k);
      if (v !== null) f[k] = v;
    }
    const o = q.get('origin');
    if (o !== null) f.origin = /^\d+$/.test(o) ? Number(o) : o;
    return f;
  }

  private async handleControl(name: string, req: KitIncoming, res: KitResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'https://kit.invalid');
    const q = url.searchParams;
    const method = req.method ?? 'GET';
    const body = await readAll(req);
    switch (`${method} ${name}`) {
      case 'POST routes': {
        const parsed = JSON.parse(body.toString('utf8')) as RouteDef | RouteDef[];
        const defs = Array.isArray(parsed) ? parsed : [parsed];
        defs.forEach(validateRoute); // all or none
        return this.json(res, 200, { ids: defs.map((s) => this.route(s)) });
      }
      case 'DELETE routes':
        return this.json(res, 200, { removed: this.unroute(Number(q.get('id'))) });
      case 'POST reset':
        this.reset();
        return this.json(res, 200, { ok: true });
      case 'GET requests':
        return this.json(res, 200, this.requests(this.filterFromQuery(q)).map(requestToJson));
      case 'GET wait': {
        const until = (q.get('until') ?? 'received') as WaitUntil;
        if (!['headers', 'received', 'ended', 'closed'].includes(until)) throw new Error(`bad until ${until}`);
        const timeoutMs = Math.min(Number(q.get('timeoutMs') ?? 5000), 120_000);
        try {
          const r = await this.waitForRequest(this.filterFromQuery(q), { until, timeoutMs, count: Number(q.get('count') ?? 1) });
          return this.json(res, 200, requestToJson(r));
        } catch (e) {
          return this.json(res, 408, { error: (e as Error).message });
        }
      }
      case 'GET connections':
        return this.json(res, 200, this.connections());
      case 'GET proxy':
        return this.json(res, 200, this.proxyLog());
      case 'GET info':
        return this.json(res, 200, this.info());
      default:
        return this.json(res, 405, { error: `${method} /__kit/${name} is not a control call` });
    }
  }

  // --- shutdown -------------------------------------------------------------------------

  async close(): Promise<void> {
    if (this.closing) return;
    this.closing = true;
    for (const w of this.waiters) w.reject(new Error('kit closed'));
    this.waiters.clear();
    await this.proxyServer?.close();
    await Promise.all(
      this.listeners.map((l) => {
        for (const s of l.sockets) s.destroy();
        return new Promise<void>((resolve) => l.server.close(() => resolve()));
      }),
    );
    this.ca.dispose();
  }
}

export async function startKit(options: KitOptions = {}): Promise<Kit> {
  const kit = new Kit(options);
  try {
    await kit.startAll(options);
  } catch (e) {
    await kit.close();
    throw e;
  }
  return kit;
}
