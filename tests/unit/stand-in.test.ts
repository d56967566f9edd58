import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import * as https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as vm from 'node:vm';
import { inflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startStandIn, upstreamFromEnv, type StandIn } from '../../scripts/stand-in';
import { startKit, type Kit } from '../server-kit';

interface Reply {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  /** ms after the request when each piece arrived */
  arrivals: number[];
}

function send(ca: string, url: string, opts: { method?: string; headers?: Record<string, string>; body?: Buffer | string; onPiece?: () => void } = {}): Promise<Reply> {
  return new Promise((resolve, reject) => {
    const start = Date.now();
    const req = https.request(url, { method: opts.method ?? 'GET', ca, headers: opts.headers }, (res) => {
      const parts: Buffer[] = [];
      const arrivals: number[] = [];
      res.on('data', (c: Buffer) => {
        parts.push(c);
        arrivals.push(Date.now() - start);
        opts.onPiece?.();
      });
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(parts), arrivals }));
    });
    req.on('error', reject);
    req.end(opts.body);
  });
}

function json(body: unknown, key?: string): { method: string; headers: Record<string, string>; body: string } {
  return { method: 'POST', headers: { 'content-type': 'application/json', ...(key ? { authorization: `Bearer ${key}` } : {}) }, body: JSON.stringify(body) };
}

/** Width, height and the share of near-white pixels of an 8-bit RGB PNG made without filters. */
function readPng(png: Buffer): { width: number; height: number; white: number } {
  expect(png.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const len = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  expect(raw.length).toBe((width * 3 + 1) * height);
  let white = 0;
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) if (raw[y * (width * 3 + 1) + 1 + x * 3]! >= 240) white++;
  return { width, height, white: white / (width * height) };
}

function sseEvents(text: string): { type: string; data: any }[] {
  return text
    .split('\n\n')
    .filter((b) => b.trim())
    .map((b) => {
      const type = /^event: (.+)$/m.exec(b)![1]!;
      const data = JSON.parse(/^data: (.+)$/m.exec(b)![1]!);
      return { type, data };
    });
}

describe('stand-in, offline', () => {
  let s: StandIn;
  let dir: string;
  let key: string;
  const url = (p: string) => s.origin + p;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'stand-in-test-'));
    s = await startStandIn({ dir, videoReadyAfterMs: 300 });
  }, 30_000);
  afterAll(async () => {
    await s.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('signs in with the printed e-mail, password and code, and hands out its key with models', async () => {
    expect(s.password).toMatch(/^[a-z2-9]{4}-[a-z2-9]{4}-[a-z2-9]{4}$/);
    expect(s.twoFactorCode).toMatch(/^\d{6}$/);
    const ca = readFileSync(s.caFile, 'utf8');
    const challenge = await send(ca, url('/api/v1/auth/login'), json({ email: s.email, password: s.password }));
    const { temp_token } = JSON.parse(challenge.body.toString()).data;
    expect(temp_token).toBeTruthy();
    const tokens = JSON.parse((await send(ca, url('/api/v1/auth/login/2fa'), json({ temp_token, totp_code: s.twoFactorCode }))).body.toString()).data;
    const auth = { headers: { authorization: `Bearer ${tokens.access_token}` } };
    const keys = JSON.parse((await send(ca, url('/api/v1/keys?page=1&page_size=100'), auth)).body.toString()).data.items;
    key = keys[0].key;
    expect(key).toBe(s.apiKey);
    const models = JSON.parse((await send(ca, url('/v1/models'), { headers: { authorization: `Bearer ${key}` } })).body.toString());
    expect(models.data.map((m: { id: string }) => m.id)).toEqual(['gpt-image-2', 'gpt-5.5', 'gpt-4o-mini-tts', 'seedance-2.0']);
  });

  it('writes runtime settings that point the page at it', () => {
    const window: { __RUNTIME_CONFIG__?: Record<string, string> } = { __RUNTIME_CONFIG__: { E2E_HOOKS: '1' } };
    vm.runInNewContext(readFileSync(s.runtimeConfigFile, 'utf8'), { window });
    expect(window.__RUNTIME_CONFIG__).toEqual({
      E2E_HOOKS: '1',
      ACCOUNT_SERVICE_BASE_URL: `${s.origin}/api/v1`,
      GATEWAY_BASE_URL: `${s.origin}/v1`,
      REGISTER_URL: `${s.origin}/register`,
    });
  });

  it('refuses gateway calls without the local key', async () => {
    const r = await send(s.kit.caPem, url('/v1/images/generations'), json({ prompt: 'x' }, 'sk-someone-else'));
    expect(r.status).toBe(401);
    expect(JSON.parse(r.body.toString()).error.message).toBe('Invalid API key');
  });

  it('draws n placeholder PNGs of the asked size, for generations and multipart edits', async () => {
    const gen = await send(s.kit.caPem, url('/v1/images/generations'), json({ model: 'gpt-image-2', prompt: 'cat', n: 2, size: '1536x1024' }, s.apiKey));
    expect(gen.headers['x-velmora-placeholder']).toBe('1');
    const images = JSON.parse(gen.body.toString()).data.map((d: { b64_json: string }) => readPng(Buffer.from(d.b64_json, 'base64')));
    expect(images).toHaveLength(2);
    expect(images[0]).toMatchObject({ width: 1536, height: 1024 });
    // The word is drawn: a few per cent of the pixels are the text colour.
    expect(images[0].white).toBeGreaterThan(0.01);
    expect(images[0].white).toBeLessThan(0.3);

    const form = new FormData();
    form.append('model', 'gpt-image-2');
    form.append('prompt', 'edit');
    form.append('n', '3');
    form.append('image', new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }), 'a.png');
    const req = new Request('https://x.invalid/', { method: 'POST', body: form });
    const edits = await send(s.kit.caPem, url('/v1/images/edits'), {
      method: 'POST',
      headers: { 'content-type': req.headers.get('content-type')!, authorization: `Bearer ${s.apiKey}` },
      body: Buffer.from(await req.arrayBuffer()),
    });
    const edited = JSON.parse(edits.body.toString()).data;
    expect(edited).toHaveLength(3);
    expect(readPng(Buffer.from(edited[0].b64_json, 'base64'))).toMatchObject({ width: 1024, height: 1024 });
  });

  it('streams a labelled placeholder text as Responses events', async () => {
    const r = await send(
      s.kit.caPem,
      url('/v1/responses'),
      json({ model: 'gpt-5.5', input: [{ role: 'user', content: [{ type: 'input_text', text: '写一首诗' }] }], stream: true }, s.apiKey),
    );
    expect(r.headers['content-type']).toMatch(/^text\/event-stream/);
    expect(r.arrivals.length).toBeGreaterThan(3);
    const events = sseEvents(r.body.toString('utf8'));
    expect(events[0]!.type).toBe('response.created');
    expect(events.at(-1)!.type).toBe('response.completed');
    const streamed = events.filter((e) => e.type === 'response.output_text.delta').map((e) => e.data.delta).join('');
    const done = events.find((e) => e.type === 'response.output_text.done')!.data.text;
    expect(streamed).toBe(done);
    expect(done).toContain('[Placeholder]');
    expect(done).toContain('写一首诗');
    expect(events.every((e) => e.data.type === e.type)).toBe(true);
    expect(events.at(-1)!.data.response.output[0].content[0].text).toBe(done);
  });

  it('answers speech with a WAV', async () => {
    const r = await send(s.kit.caPem, url('/v1/audio/speech'), json({ model: 'gpt-4o-mini-tts', input: 'hi', voice: 'alloy' }, s.apiKey));
    expect(r.headers['content-type']).toBe('audio/wav');
    expect(r.body.toString('latin1', 0, 4) + r.body.toString('latin1', 8, 12)).toBe('RIFFWAVE');
    expect(r.body.length).toBe(44 + 24000 * 2);
  });

  it('runs a video task: queued, 409 on early content, then completed with an MP4', async () => {
    const created = await send(s.kit.caPem, url('/v1/videos/generations'), json({ model: 'seedance-2.0', prompt: 'x', duration: 5 }, s.apiKey));
    const task = JSON.parse(created.body.toString());
    expect(task).toMatchObject({ object: 'video', status: 'queued', model: 'seedance-2.0' });
    const auth = { headers: { authorization: `Bearer ${s.apiKey}` } };
    expect((await send(s.kit.caPem, url(`/v1/videos/${task.id}/content`), auth)).status).toBe(409);
    await new Promise((r) => setTimeout(r, 350));
    const polled = JSON.parse((await send(s.kit.caPem, url(`/v1/videos/${task.id}`), auth)).body.toString());
    expect(polled.status).toBe(s.hasPlaceholderVideo ? 'completed' : 'failed');
    if (!s.hasPlaceholderVideo) return;
    const mp4 = await send(s.kit.caPem, url(`/v1/videos/${task.id}/content`), auth);
    expect(mp4.headers['content-type']).toBe('video/mp4');
    expect(mp4.body.toString('latin1', 4, 8)).toBe('ftyp');
    expect((await send(s.kit.caPem, url('/v1/videos/video_nope'), auth)).status).toBe(404);
  });
});

describe('stand-in, forwarding', () => {
  let upstream: Kit;
  let s: StandIn;
  let dir: string;

  beforeAll(async () => {
    upstream = await startKit({ proxy: false, plainHttp: false });
    dir = mkdtempSync(join(tmpdir(), 'stand-in-test-'));
    s = await startStandIn({ dir, upstream: { baseUrl: upstream.origin, apiKey: 'sk-upstream-secret', ca: upstream.caPem } });
  }, 30_000);
  afterAll(async () => {
    await s.close();
    await upstream.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('passes the request unchanged but for the key, and the answer back unchanged', async () => {
    upstream.route({ method: 'POST', path: '/v1/images/generations', answer: { status: 201, headers: { 'x-request-id': 'req-9' }, json: { data: [{ url: 'https://cdn.example/x.png' }] } } });
    const body = JSON.stringify({ model: 'gpt-image-2', prompt: '猫', n: 1 });
    const r = await send(s.kit.caPem, `${s.origin}/v1/images/generations`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${s.apiKey}`, 'x-trace': 't1' },
      body,
    });
    expect(r.status).toBe(201);
    expect(r.headers['x-request-id']).toBe('req-9');
    expect(JSON.parse(r.body.toString())).toEqual({ data: [{ url: 'https://cdn.example/x.png' }] });
    const seen = await upstream.waitForRequest({ path: '/v1/images/generations' });
    expect(seen.body.toString()).toBe(body);
    expect(seen.headers['authorization']).toBe('Bearer sk-upstream-secret');
    expect(seen.headers['x-trace']).toBe('t1');
    expect(JSON.stringify(seen.rawHeaders)).not.toContain(s.apiKey);
  });

  it('streams server-sent events through as they come', async () => {
    // The upstream sends the rest only once the first event has reached the client: a stand-in that
    // held the stream back until its end would never get it.
    let firstCame!: () => void;
    const came = new Promise<void>((resolve) => (firstCame = resolve));
    upstream.route({
      method: 'POST',
      path: '/v1/responses',
      handler: async ({ res }) => {
        // HTTP/1.1 and h2 answers both take a text chunk; their write overloads do not unite.
        const write = (text: string) => (res as { write(chunk: string): boolean }).write(text);
        res.writeHead(200, { 'content-type': 'text/event-stream' });
        write('data: {"a":1}\n\n');
        await came;
        write('data: {"a":2}\n\n');
        res.end('data: [DONE]\n\n');
      },
    });
    const r = await send(s.kit.caPem, `${s.origin}/v1/responses`, { ...json({ stream: true }, s.apiKey), onPiece: () => firstCame() });
    expect(r.body.toString()).toBe('data: {"a":1}\n\ndata: {"a":2}\n\ndata: [DONE]\n\n');
    expect(r.arrivals.length).toBeGreaterThan(1);
  });

  it('forwards video polling and points an upstream location back at itself', async () => {
    upstream.route({ method: 'POST', path: '/v1/videos/generations', answer: { status: 200, headers: { location: `${upstream.origin}/v1/videos/v%201` }, body: '' } });
    upstream.route({ method: 'GET', path: '/v1/videos/v%201/content', answer: { headers: { 'content-type': 'video/mp4' }, bodyBase64: 'AAAAGGZ0eXA=' } });
    const created = await send(s.kit.caPem, `${s.origin}/v1/videos/generations`, json({ model: 'm' }, s.apiKey));
    expect(created.headers['location']).toBe(`${s.origin}/v1/videos/v%201`);
    const content = await send(s.kit.caPem, `${s.origin}/v1/videos/v%201/content`, { headers: { authorization: `Bearer ${s.apiKey}` } });
    expect([content.headers['content-type'], content.body.toString('base64')]).toEqual(['video/mp4', 'AAAAGGZ0eXA=']);
  });

  it('an unreachable upstream is a 502 that names no key', async () => {
    const dead = await startKit({ proxy: false, plainHttp: false });
    const origin = dead.origin;
    await dead.close();
    const d = mkdtempSync(join(tmpdir(), 'stand-in-test-'));
    const other = await startStandIn({ dir: d, upstream: { baseUrl: `${origin}/v1/`, apiKey: 'sk-upstream-secret' } });
    try {
      const r = await send(other.kit.caPem, `${other.origin}/v1/audio/speech`, json({ input: 'x' }, other.apiKey));
      expect(r.status).toBe(502);
      expect(r.body.toString()).toMatch(/upstream unreachable \(ECONNREFUSED\)/);
      expect(r.body.toString()).not.toContain('secret');
    } finally {
      await other.close();
      rmSync(d, { recursive: true, force: true });
    }
  });

  it('forwards only when both variables are set to a usable address', () => {
    const warnings: string[] = [];
    const w = (m: string) => warnings.push(m);
    expect(upstreamFromEnv({ VELMORA_UPSTREAM_BASE_URL: 'https://api.example/v1', VELMORA_UPSTREAM_API_KEY: 'k' }, w)).toEqual({ baseUrl: 'https://api.example/v1', apiKey: 'k' });
    expect(upstreamFromEnv({}, w)).toBeUndefined();
    expect(warnings).toEqual([]);
    for (const env of [{ VELMORA_UPSTREAM_BASE_URL: 'https://api.example' }, { VELMORA_UPSTREAM_API_KEY: 'k' }, { VELMORA_UPSTREAM_BASE_URL: 'ftp://x', VELMORA_UPSTREAM_API_KEY: 'k' }]) {
      expect(upstreamFromEnv(env, w)).toBeUndefined();
    }
    expect(warnings).toHaveLength(3);
    expect(warnings.join()).not.toContain('k,');
  });
});
