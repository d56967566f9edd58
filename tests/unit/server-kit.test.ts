import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import * as http from 'node:http';
import * as http2 from 'node:http2';
import * as https from 'node:https';
import type * as net from 'node:net';
import { createInterface } from 'node:readline';
import * as tls from 'node:tls';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { patternBytes, patternSha256, startKit, type Kit, type KitModule } from '../server-kit';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

interface Reply {
  status: number;
  headers: Record<string, unknown>;
  body: Buffer;
  /** Arrival time of each piece, ms since the request started. */
  pieces: { at: number; bytes: number }[];
  /** Set when the transfer broke off. */
  error?: string;
  alpn: string;
}

interface Req {
  method?: string;
  headers?: Record<string, string>;
  body?: Buffer | string;
  /** Stop reading and go away after this many body bytes. */
  abortAfter?: number;
}

function collect(start: number, onData: (cb: (c: Buffer) => void) => void) {
  const parts: Buffer[] = [];
  const pieces: Reply['pieces'] = [];
  onData((c) => {
    parts.push(c);
    pieces.push({ at: Date.now() - start, bytes: c.length });
  });
  return { parts, pieces };
}

function h2Request(kit: Kit, url: string, opts: Req = {}): Promise<Reply> {
  return new Promise((resolve) => {
    const u = new URL(url);
    const session = http2.connect(u.origin, { ca: kit.caPem });
    session.on('error', () => {});
    const start = Date.now();
    const req = session.request({ ':method': opts.method ?? 'GET', ':path': u.pathname + u.search, ...opts.headers });
    let status = 0;
    let headers: Record<string, unknown> = {};
    req.on('response', (h) => {
      status = Number(h[':status']);
      headers = h;
    });
    const { parts, pieces } = collect(start, (cb) => req.on('data', cb));
    let got = 0;
    if (opts.abortAfter !== undefined) {
      req.on('data', (c: Buffer) => {
        got += c.length;
        if (got >= opts.abortAfter!) req.close(http2.constants.NGHTTP2_CANCEL);
      });
    }
    let ended = false;
    req.on('end', () => (ended = true));
    let settled = false;
    const done = (error?: string) => {
      if (settled) return;
      settled = true;
      if (!error && !ended) error = 'closed before the end';
      session.close();
      resolve({ status, headers, body: Buffer.concat(parts), pieces, error, alpn: 'h2' });
    };
    // Node reports a torn-down session as "end" plus a CANCEL code, so the code decides.
    req.on('error', (e) => done(e.message));
    req.on('close', () => done(req.rstCode ? `rst ${req.rstCode}` : undefined));
    req.end(opts.body);
  });
}

function h1Request(kit: Kit, url: string, opts: Req = {}): Promise<Reply> {
  return new Promise((resolve) => {
    const start = Date.now();
    const mod = url.startsWith('https:') ? https : http;
    const req = mod.request(url, { method: opts.method ?? 'GET', headers: opts.headers, ca: kit.caPem, agent: false });
    let settled = false;
    const finish = (r: Omit<Reply, 'alpn'>) => {
      if (settled) return;
      settled = true;
      resolve({ ...r, alpn: (req.socket as tls.TLSSocket | null)?.alpnProtocol || 'http/1.1' });
    };
    req.on('response', (res) => {
      const { parts, pieces } = collect(start, (cb) => res.on('data', cb));
      let got = 0;
      res.on('data', (c: Buffer) => {
        got += c.length;
        if (opts.abortAfter !== undefined && got >= opts.abortAfter) req.destroy();
      });
      const end = (error?: string) => finish({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(parts), pieces, error });
      res.on('end', () => end(res.complete ? undefined : 'incomplete'));
      res.on('error', (e) => end(e.message));
      res.on('close', () => end(res.complete ? undefined : 'closed early'));
    });
    req.on('error', (e) => finish({ status: 0, headers: {}, body: Buffer.alloc(0), pieces: [], error: e.message }));
    req.end(opts.body);
  });
}

const clients = { h2: h2Request, 'http/1.1': h1Request } as const;
const protocols = Object.keys(clients) as (keyof typeof clients)[];

describe('server kit', () => {
  let kit: Kit;
  beforeAll(async () => {
    kit = await startKit({ origins: 2 });
  });
  afterAll(() => kit.close());
  afterEach(() => kit.reset());

  it('negotiates h2 and HTTP/1.1 on every origin with the one CA, and records the version', async () => {
    kit.route({ method: 'GET', path: '/v', answer: { body: 'ok' } });
    for (const origin of [0, 1]) {
      for (const p of protocols) {
        const r = await clients[p](kit, kit.url('/v', origin));
        expect([r.status, r.body.toString(), r.alpn]).toEqual([200, 'ok', p]);
      }
    }
    const seen = kit.requests({ path: '/v' }).map((r) => [r.origin, r.httpVersion]);
    expect(seen).toEqual([
      [kit.origins[0], '2.0'],
      [kit.origins[0], '1.1'],
      [kit.origins[1], '2.0'],
      [kit.origins[1], '1.1'],
    ]);
    expect(new Set(kit.connections().map((c) => c.protocol))).toEqual(new Set(['h2', 'http/1.1']));
  });

  it.each(protocols)('streams scripted chunks in pieces, after the header delay (%s)', async (p) => {
    const chunks = ['data: 1\n\n', 'data: 2\n\n', 'data: 3\n\n'];
    kit.route({ path: '/sse', answer: { headers: { 'content-type': 'text/event-stream' }, delayMs: 100, chunks, chunkDelayMs: 150 } });
    const r = await clients[p](kit, kit.url('/sse'));
    expect(r.body.toString()).toBe(chunks.join(''));
    expect(r.headers['content-type']).toBe('text/event-stream');
    expect(r.pieces.length).toBe(3);
    // Measured from the request: a piece can arrive late on a busy machine, never early, so the
    // gap between two arrivals says nothing, but each arrival is bounded below.
    expect(r.pieces[0]!.at).toBeGreaterThanOrEqual(95);
    expect(r.pieces[2]!.at).toBeGreaterThanOrEqual(100 + 2 * 150 - 5);
  });

  it('answers sequences, limited routes, prefixes, redirects, handlers and a default 404', async () => {
    kit.route({ path: '/seq', answers: [{ status: 500, body: 'A' }, { body: 'B' }] });
    kit.route({ path: '/once', times: 1, answer: { body: 'first only' } });
    kit.route({ prefix: '/files/', answer: { bodyBase64: Buffer.from([0, 255]).toString('base64') } });
    kit.route({ path: '/files/special', method: 'POST', answer: { body: 'newest wins' } });
    kit.route({ path: '/go', answer: { redirect: kit.url('/seq', 1) } });
    kit.route({ path: '/q?x=1', answer: { body: 'query' } });
    kit.route({ path: '/h', handler: ({ request, call }) => ({ json: { call, got: request.body.toString() } }) });
    kit.route({
      path: '/raw',
      handler: ({ res }) => {
        res.writeHead(201, { 'x-own': 'yes' });
        res.end('written by hand');
      },
    });
    const cases: [string, Req, number, string][] = [
      ['/seq', {}, 500, 'A'],
      ['/seq', {}, 200, 'B'],
      ['/seq', {}, 200, 'B'],
      ['/once', {}, 200, 'first only'],
      ['/once', {}, 404, ''],
      ['/files/a/b.bin', {}, 200, '\u0000\u00ff'],
      ['/files/special', { method: 'POST' }, 200, 'newest wins'],
      ['/files/special', {}, 200, '\u0000\u00ff'],
      ['/q?x=1', {}, 200, 'query'],
      ['/q?x=2', {}, 404, ''],
      ['/h', { method: 'POST', body: 'hello' }, 200, '{"call":0,"got":"hello"}'],
      ['/raw', {}, 201, 'written by hand'],
    ];
    for (const [path, req, status, body] of cases) {
      const r = await h2Request(kit, kit.url(path), req);
      expect([path, r.status]).toEqual([path, status]);
      if (status !== 404) expect(r.body.toString('latin1')).toBe(body);
      else expect(JSON.parse(r.body.toString())).toMatchObject({ error: 'no route', path });
    }
    const go = await h1Request(kit, kit.url('/go'));
    expect([go.status, go.headers['location']]).toEqual([302, kit.url('/seq', 1)]);
    // A reset starts sequences over and removes test routes.
    kit.reset();
    expect((await h2Request(kit, kit.url('/seq'))).status).toBe(404);
  });

  it.each(protocols)('drops the connection before the headers or after N body bytes (%s)', async (p) => {
    kit.route({ path: '/cut-early', answer: { body: 'never', drop: { after: 'headers' } } });
    kit.route({ path: '/cut-late', answer: { generate: { size: 100_000, chunkSize: 1000 }, drop: { after: 2500 } } });
    const early = await clients[p](kit, kit.url('/cut-early'));
    expect(early.error).toBeDefined();
    expect(early.status).toBe(0);
    const late = await clients[p](kit, kit.url('/cut-late'));
    expect(late.status).toBe(200);
    expect(late.error).toBeDefined();
    expect(late.body.equals(patternBytes(0, 2500))).toBe(true);
    const recs = kit.requests({ prefix: '/cut-' });
    expect(recs.map((r) => [r.serverDropped, r.clientClosed, r.finished])).toEqual([
      [true, false, false],
      [true, false, false],
    ]);
  });

  it('resets only the h2 stream when asked, leaving the connection usable', async () => {
    kit.route({ path: '/rst', answer: { body: 'x', drop: { after: 'headers', mode: 'stream' } } });
    kit.route({ path: '/fine', answer: { body: 'fine' } });
    const session = http2.connect(kit.origin, { ca: kit.caPem });
    const get = (path: string) =>
      new Promise<string>((resolve) => {
        const req = session.request({ ':path': path });
        let body = '';
        req.on('data', (c: Buffer) => (body += c));
        req.on('error', (e) => resolve(`error: ${e.message}`));
        req.on('close', () => resolve(req.rstCode ? `rst ${req.rstCode}` : body));
        req.end();
      });
    expect(await get('/rst')).toMatch(/rst 2|INTERNAL_ERROR/);
    expect(await get('/fine')).toBe('fine');
    session.close();
    const [a, b] = kit.requests();
    expect(a!.connection).toBe(b!.connection);
  });

  it('records method, path, lower-case headers and the exact body bytes', async () => {
    kit.route({ method: 'PUT', path: '/upload', answer: { status: 204 } });
    const bytes = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
    for (const p of protocols) {
      const r = await clients[p](kit, kit.url('/upload?v=1'), { method: 'PUT', body: bytes, headers: { 'X-Mixed-Case': 'Value' } });
      expect(r.status).toBe(204);
    }
    const recs = kit.requests({ path: '/upload' });
    expect(recs).toHaveLength(2);
    for (const r of recs) {
      expect(r).toMatchObject({ method: 'PUT', path: '/upload?v=1', bodyLength: 256, bodyComplete: true, finished: true, route: '/upload' });
      expect(r.headers['x-mixed-case']).toBe('Value');
      expect(r.rawHeaders).toContainEqual(['x-mixed-case', 'Value']);
      expect(r.body.equals(bytes)).toBe(true);
      expect(r.bodySha256).toBe(createHash('sha256').update(bytes).digest('hex'));
      expect(r.authority).toBe(new URL(kit.origin).host);
    }
  });

  it.each(protocols)('sees the client close the stream mid-answer (%s)', async (p) => {
    kit.route({ path: '/endless', answer: { chunks: ['data: first\n\n'], hold: true } });
    kit.route({ path: '/short', answer: { chunks: ['a', 'b'], chunkDelayMs: 10 } });
    const r = await clients[p](kit, kit.url('/endless'), { abortAfter: 1 });
    expect(r.body.toString()).toBe('data: first\n\n');
    const rec = await kit.waitForRequest({ path: '/endless' }, { until: 'closed' });
    expect(rec).toMatchObject({ clientClosed: true, finished: false, serverDropped: false });
    // A complete answer is not mistaken for a close, and waiting for one fails at once.
    await clients[p](kit, kit.url('/short'));
    const ok = await kit.waitForRequest({ path: '/short' }, { until: 'ended' });
    expect(ok).toMatchObject({ clientClosed: false, finished: true });
    await expect(kit.waitForRequest({ path: '/short' }, { until: 'closed', timeoutMs: 2000 })).rejects.toThrow(/without the client closing/);
  });

  it('streams a large generated body at the pace of the reader', async () => {
    const size = 24 * 1024 * 1024 + 7;
    const r = await h2Request(kit, kit.url(`/__kit/bytes?size=${size}`));
    expect(r.body.length).toBe(size);
    expect(createHash('sha256').update(r.body).digest('hex')).toBe(patternSha256(size));
    expect(kit.requests()[0]).toMatchObject({ route: 'builtin:bytes', bytesSent: size, finished: true });
  });

  it('answers the built-in echo, sink and cookie endpoints', async () => {
    const body = Buffer.alloc(300_000, 7);
    const sha = createHash('sha256').update(body).digest('hex');
    const sink = await h1Request(kit, kit.url('/__kit/sink'), { method: 'POST', body });
    expect(JSON.parse(sink.body.toString())).toEqual({ bytes: body.length, sha256: sha });
    const echo = await h2Request(kit, kit.url('/__kit/echo?a=b'), { method: 'POST', body: 'hi', headers: { 'x-k': '1' } });
    expect(JSON.parse(echo.body.toString())).toMatchObject({
      method: 'POST', path: '/__kit/echo?a=b', httpVersion: '2.0', bodyLength: 2, bodyBase64: 'aGk=', headers: { 'x-k': '1' },
    });
    const set = await h2Request(kit, kit.url('/__kit/set-cookie?sid=abc&theme=dark'));
    expect(set.headers['set-cookie']).toEqual(['sid=abc; Path=/; Max-Age=86400; Secure', 'theme=dark; Path=/; Max-Age=86400; Secure']);
    const cookies = await h1Request(kit, kit.url('/__kit/cookies'), { headers: { cookie: 'sid=abc' } });
    expect(JSON.parse(cookies.body.toString())).toEqual({ cookie: 'sid=abc' });
  });

  it('serves plain http on its own listener and records it', async () => {
    kit.route({ path: '/plain', origin: kit.plainHttp!, answer: { body: 'plain' } });
    const r = await h1Request(kit, kit.plainUrl('/plain'));
    expect(r.body.toString()).toBe('plain');
    expect((await h2Request(kit, kit.url('/plain'))).status).toBe(404);
    expect(kit.requests().map((x) => x.origin)).toEqual([kit.plainHttp, kit.origin]);
    const conn = kit.connections().find((c) => c.id === kit.requests()[0]!.connection);
    expect(conn?.protocol).toBe('plain');
  });

  it('tunnels CONNECT to loopback origins, records targets, refuses anything else', async () => {
    kit.route({ path: '/via', answer: { body: 'tunnelled' } });
    const connect = (target: string) =>
      new Promise<{ status: number; socket: net.Socket }>((resolve, reject) => {
        const req = http.request(kit.proxy!, { method: 'CONNECT', path: target });
        req.on('connect', (res, socket) => resolve({ status: res.statusCode ?? 0, socket }));
        req.on('error', reject);
        req.end();
      });
    const port = new URL(kit.origin).port;
    const { status, socket } = await connect(`localhost:${port}`);
    expect(status).toBe(200);
    const session = http2.connect(kit.origin, {
      createConnection: () => tls.connect({ socket, ca: kit.caPem, servername: 'localhost', ALPNProtocols: ['h2'] }),
    });
    const body = await new Promise<string>((resolve, reject) => {
      const req = session.request({ ':path': '/via' });
      let b = '';
      req.on('data', (c: Buffer) => (b += c));
      req.on('end', () => resolve(b));
      req.on('error', reject);
      req.end();
    });
    session.close();
    expect(body).toBe('tunnelled');
    const refused = await connect('example.com:443');
    expect(refused.status).toBe(403);
    refused.socket.destroy();
    expect(kit.proxyLog().map((p) => [p.kind, p.target, p.allowed, p.status])).toEqual([
      ['connect', `localhost:${port}`, true, 200],
      ['connect', 'example.com:443', false, 403],
    ]);
    expect(kit.requests({ path: '/via' })[0]!.httpVersion).toBe('2.0');
  });

  it('asks for proxy credentials when configured', async () => {
    const k2 = await startKit({ plainHttp: false, proxy: { auth: { username: 'u', password: 'p' } } });
    try {
      const status = (auth?: string) =>
        new Promise<number>((resolve, reject) => {
          const req = http.request(k2.proxy!, {
            method: 'CONNECT',
            path: new URL(k2.origin).host,
            headers: auth ? { 'proxy-authorization': 'Basic ' + Buffer.from(auth).toString('base64') } : {},
          });
          req.on('connect', (res, socket) => {
            socket.destroy();
            resolve(res.statusCode ?? 0);
          });
          req.on('error', reject);
          req.end();
        });
      expect([await status(), await status('u:wrong'), await status('u:p')]).toEqual([407, 407, 200]);
      expect(k2.plainHttp).toBeNull();
    } finally {
      await k2.close();
    }
  });

  it('keeps module routes across resets, lets test routes override them, and resets module state', async () => {
    let issued = 0;
    const mod: KitModule = {
      name: 'counter',
      install: (api) => {
        api.route({ path: '/svc/next', handler: () => ({ json: { n: ++issued } }) });
      },
      reset: () => {
        issued = 0;
      },
    };
    await kit.use(mod);
    expect((await h2Request(kit, kit.url('/svc/next'))).body.toString()).toBe('{"n":1}');
    kit.route({ path: '/svc/next', answer: { status: 503 } });
    expect((await h2Request(kit, kit.url('/svc/next'))).status).toBe(503);
    kit.reset();
    expect((await h2Request(kit, kit.url('/svc/next'))).body.toString()).toBe('{"n":1}');
  });
});

describe('server kit CLI', () => {
  it('prints the ready line, obeys the control endpoints and exits when stdin closes', async () => {
    const child = spawn(process.execPath, ['--import', 'tsx', 'tests/server-kit/cli.ts', '--origins', '2'], {
      cwd: repoRoot,
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
    try {
      const line = await new Promise<string>((resolve, reject) => {
        createInterface({ input: child.stdout! }).once('line', resolve);
        child.once('exit', () => reject(new Error('kit exited before it was ready')));
      });
      const info = JSON.parse(line) as { origins: string[]; proxy: string; plainHttp: string; caFile: string; control: string };
      expect(info.origins).toHaveLength(2);
      expect(info.control).toBe(`${info.origins[0]}/__kit`);
      expect(info.proxy).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
      expect(info.plainHttp).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
      const { readFileSync } = await import('node:fs');
      const fake = { caPem: readFileSync(info.caFile, 'utf8') } as Kit;
      const call = async (method: string, path: string, body?: unknown) => {
        const r = await h1Request(fake, info.control + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
        return { status: r.status, json: JSON.parse(r.body.toString()) };
      };

      expect((await call('POST', '/routes', [{ method: 'POST', path: '/api', answer: { status: 201, json: { ok: 1 } } }])).json).toEqual({ ids: [1] });
      const waiting = call('GET', '/wait?path=/api&timeoutMs=5000');
      const r = await h2Request(fake, info.origins[1] + '/api', { method: 'POST', body: Buffer.from([1, 2, 3]) });
      expect([r.status, r.body.toString()]).toEqual([201, '{"ok":1}']);
      const seen = await waiting;
      expect(seen.status).toBe(200);
      expect(seen.json).toMatchObject({ method: 'POST', path: '/api', origin: info.origins[1], httpVersion: '2.0', body: 'AQID' });
      const list = await call('GET', '/requests');
      expect(list.json.map((x: { path: string }) => x.path)).toEqual(['/api']);
      expect((await call('GET', '/wait?path=/never&timeoutMs=100')).status).toBe(408);
      expect((await call('POST', '/routes', { answer: {} })).status).toBe(400);
      await call('POST', '/reset');
      expect((await call('GET', '/requests')).json).toEqual([]);
      expect((await h2Request(fake, info.origins[0] + '/api', { method: 'POST' })).status).toBe(404);
    } finally {
      child.stdin!.end();
    }
    expect(await exited).toBe(0);
  }, 20_000);
});

describe('server kit record limit', () => {
  it('keeps only the newest finished requests when maxRecords is set', async () => {
    const small = await startKit({ origins: 1, proxy: false, plainHttp: false, maxRecords: 2 });
    try {
      for (const n of [1, 2, 3, 4]) await h1Request(small, small.url(`/__kit/echo?n=${n}`));
      expect(small.requests().map((r) => r.path)).toEqual(['/__kit/echo?n=3', '/__kit/echo?n=4']);
    } finally {
      await small.close();
    }
  });
});

describe('server kit dead-connection reaper', () => {
  const table = [
    '  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode',
    '   0: 0100007F:A55B 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0',
    '   1: 0100007F:A55B 0100007F:E2F6 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 20 4 30 10 -1',
    '   2: 0100007F:A55B 0100007F:E300 08 00000000:00000000 00:00000000 00000000     0        0 3 1 0 20 4 30 10 -1',
  ].join('\n');

  it('reads every connection the kernel holds, and ends only sockets whose connection is gone', async () => {
    const { writeFileSync, mkdtempSync } = await import('node:fs');
    const { tmpdir } = await import('node:os');
    const { join } = await import('node:path');
    const { kernelConnections, reapDeadSockets } = await import('../server-kit/deadSockets');
    const file = join(mkdtempSync(join(tmpdir(), 'kit-tcp-')), 'tcp');
    writeFileSync(file, table);
    const held = kernelConnections(file);
    // Listening, established and close-wait entries all count as held.
    expect([...held].sort()).toEqual(['42331:0', '42331:58102', '42331:58112']);
    const socket = () => {
      const s = { destroyed: false, destroy: () => void (s.destroyed = true) };
      return s;
    };
    const alive = socket(), closeWait = socket(), gone = socket(), alreadyEnded = socket();
    alreadyEnded.destroyed = true;
    const sockets = new Map<net.Socket, string>([
      [alive as unknown as net.Socket, '42331:58102'],
      [closeWait as unknown as net.Socket, '42331:58112'],
      [gone as unknown as net.Socket, '42331:58200'],
      [alreadyEnded as unknown as net.Socket, '42331:58300'],
    ]);
    expect(reapDeadSockets(sockets, held)).toBe(1);
    expect([alive.destroyed, closeWait.destroyed, gone.destroyed]).toEqual([false, false, true]);
    expect(kernelConnections(join(file, 'missing')).size).toBe(0);
  });
});
