import { createParser, type EventSourceMessage } from 'eventsource-parser';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startKit, type Kit } from '../server-kit';
import { failures } from '../server-kit/modules/ai-common';
import { OpenAiService, type ResponsesStream } from '../server-kit/modules/openai';
import { kitFetch, readPieces } from './kit-fetch';

const PNG_SIGNATURE = '89504e470d0a1a0a';

/**
 * Parses an SSE body the way a client does: streamed UTF-8 decoding, then an end-of-stream
 * flush. The parser only dispatches an event at a blank line (reset({consume:true}) parses a
 * pending line but dispatches nothing), so the flush feeds one.
 */
function parseSse(pieces: Uint8Array[]) {
  const events: EventSourceMessage[] = [];
  const parser = createParser({ onEvent: (e) => events.push(e) });
  const decoder = new TextDecoder();
  for (const p of pieces) parser.feed(decoder.decode(p, { stream: true }));
  parser.feed(decoder.decode());
  const beforeFlush = events.length;
  parser.feed('\n\n');
  parser.reset();
  return { events, beforeFlush };
}

function breaksUtf8(piece: Uint8Array): boolean {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(piece);
    return false;
  } catch {
    return true;
  }
}

describe('OpenAI-format emulation', () => {
  let kit: Kit;
  const openai = new OpenAiService();
  const post = (path: string, body: unknown, key: string | null = 'sk-test-1', headers: Record<string, string> = {}) =>
    kitFetch(kit, kit.url(path), {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...(key ? { authorization: `Bearer ${key}` } : {}), ...headers },
      body: JSON.stringify(body),
    });

  beforeAll(async () => {
    kit = await startKit({ origins: 2, proxy: false, plainHttp: false, modules: [openai] });
  });
  afterEach(() => kit.reset());
  afterAll(() => kit.close());

  it('generates n PNG images as b64_json, or as URLs served on the chosen origin', async () => {
    const res = await post('/v1/images/generations', { model: 'gpt-image-2', prompt: 'a red fox', n: 2, output_format: 'png' });
    expect(res.status).toBe(200);
    const body = (await res.json()) as { data: { b64_json: string }[] };
    expect(body.data).toHaveLength(2);
    for (const d of body.data) expect(Buffer.from(d.b64_json, 'base64').subarray(0, 8).toString('hex')).toBe(PNG_SIGNATURE);
    expect(openai.callsTo('images.generations')[0]).toMatchObject({ key: 'sk-test-1', json: { prompt: 'a red fox', n: 2 }, status: 200 });

    openai.setImageReply({ format: 'url', urlOrigin: 1, extra: { code: 0 } });
    const byUrl = (await (await post('/v1/images/generations', { model: 'm', prompt: 'p' })).json()) as { code: number; data: { url: string }[] };
    expect(byUrl.code).toBe(0);
    expect(byUrl.data).toHaveLength(1);
    expect(byUrl.data[0]!.url.startsWith(kit.origins[1]!)).toBe(true);
    const img = await kitFetch(kit, byUrl.data[0]!.url);
    expect([img.status, img.headers.get('content-type')]).toEqual([200, 'image/png']);
    expect(Buffer.from(await img.arrayBuffer()).subarray(0, 8).toString('hex')).toBe(PNG_SIGNATURE);
  });

  it('records the parts of a multipart edit in order, with the boundary the client chose', async () => {
    const form = new FormData();
    form.append('model', 'gpt-image-2');
    form.append('prompt', '把背景换成海边');
    form.append('n', '1');
    form.append('output_format', 'png');
    form.append('image', new File([Buffer.from('first image')], 'ref-1.png', { type: 'image/png' }));
    form.append('image', new File([Buffer.from('second image')], '参考图.jpg', { type: 'image/jpeg' }));
    form.append('mask', new File([Buffer.from('mask bytes')], 'mask.png', { type: 'image/png' }));
    const res = await kitFetch(kit, kit.url('/v1/images/edits'), { method: 'POST', headers: { authorization: 'Bearer sk-e' }, body: form });
    expect(res.status).toBe(200);
    expect(((await res.json()) as { data: unknown[] }).data).toHaveLength(1);

    const call = openai.callsTo('images.edits')[0]!;
    const sentType = kit.requests({ path: '/v1/images/edits' })[0]!.headers['content-type']!;
    expect(sentType).toMatch(/^multipart\/form-data; boundary=/);
    expect(call.form!.boundary).toBe(sentType.split('boundary=')[1]);
    expect(call.form!.parts.map((p) => (p.kind === 'field' ? [p.name, p.value] : [p.name, p.filename, p.type, p.bytes.toString()]))).toEqual([
      ['model', 'gpt-image-2'],
      ['prompt', '把背景换成海边'],
      ['n', '1'],
      ['output_format', 'png'],
      ['image', 'ref-1.png', 'image/png', 'first image'],
      ['image', '参考图.jpg', 'image/jpeg', 'second image'],
      ['mask', 'mask.png', 'image/png', 'mask bytes'],
    ]);
  });

  it('refuses a multipart edit without a boundary or without an image', async () => {
    const noBoundary = await kitFetch(kit, kit.url('/v1/images/edits'), {
      method: 'POST',
      headers: { authorization: 'Bearer sk-e', 'content-type': 'multipart/form-data' },
      body: '--x\r\ncontent-disposition: form-data; name="prompt"\r\n\r\nhi\r\n--x--\r\n',
    });
    expect(noBoundary.status).toBe(400);
    expect(((await noBoundary.json()) as { error: { message: string } }).error.message).toMatch(/boundary/);
    const form = new FormData();
    form.append('prompt', 'hi');
    const noImage = await kitFetch(kit, kit.url('/v1/images/edits'), { method: 'POST', headers: { authorization: 'Bearer sk-e' }, body: form });
    expect(noImage.status).toBe(400);
  });

  const text = 'Grüße — 你好，世界！🙂 done';
  const framings: [string, ResponsesStream][] = [
    ['LF, one piece per event', {}],
    ['CRLF, no final blank line, [DONE]', { crlf: true, noFinalBlankLine: true, doneLine: true }],
    ['pieces cut inside UTF-8 characters and between CR and LF', { crlf: true, split: { utf8: true, crlf: true }, delayMs: 2 }],
    ['3-byte pieces, no event lines, no final blank line', { split: { bytes: 3 }, eventLines: false, noFinalBlankLine: true }],
  ];

  it.each(framings)('streams Responses-API events that parse back intact: %s', async (_name, framing) => {
    openai.setStream({ text, pieces: 7, ...framing });
    const res = await post('/v1/responses', { model: 'gpt-5.5', input: [{ role: 'user', content: 'hi' }], stream: true }, 'sk-s', { accept: 'text/event-stream' });
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toMatch(/^text\/event-stream/);
    const pieces = await readPieces(res);
    const raw = Buffer.concat(pieces).toString('utf8');
    expect(raw.includes('\r\n')).toBe(framing.crlf === true);
    if (framing.split?.utf8) expect(pieces.some(breaksUtf8)).toBe(true);

    const { events, beforeFlush } = parseSse(pieces);
    // Without a final blank line only the end-of-stream flush delivers the last event.
    expect(beforeFlush).toBe(framing.noFinalBlankLine ? events.length - 1 : events.length);
    const data = events.filter((e) => e.data !== '[DONE]').map((e) => JSON.parse(e.data) as { type: string; delta?: string; text?: string; response?: { output: { content: { text: string }[] }[] } });
    expect(events.at(-1)!.data === '[DONE]').toBe(framing.doneLine === true);
    if (framing.eventLines !== false) expect(events.every((e) => e.data === '[DONE]' || e.event === JSON.parse(e.data).type)).toBe(true);
    expect(data.filter((d) => d.type === 'response.output_text.delta').map((d) => d.delta).join('')).toBe(text);
    expect(data.find((d) => d.type === 'response.output_text.done')!.text).toBe(text);
    const completed = data.find((d) => d.type === 'response.completed')!;
    expect(completed.response!.output[0]!.content[0]!.text).toBe(text);
  });

  it('fails a stream with response.failed, and holds a stream open until the client aborts', async () => {
    openai.setStream({ deltas: ['par', 'tial'], failMessage: 'upstream model overloaded' });
    const failed = parseSse(await readPieces(await post('/v1/responses', { model: 'm', input: 'x', stream: true }))).events.map((e) => JSON.parse(e.data));
    expect(failed.at(-1)).toMatchObject({ type: 'response.failed', response: { error: { message: 'upstream model overloaded' } } });
    expect(failed.some((e) => e.type === 'response.completed')).toBe(false);

    openai.setStream({ text: 'held', hold: true });
    const ac = new AbortController();
    const res = await kitFetch(kit, kit.url('/v1/responses'), {
      method: 'POST',
      headers: { authorization: 'Bearer sk-h', 'content-type': 'application/json' },
      body: JSON.stringify({ model: 'm', input: 'x', stream: true }),
      signal: ac.signal,
    });
    const reader = res.body!.getReader();
    let seen = '';
    while (!seen.includes('response.completed')) seen += new TextDecoder().decode((await reader.read()).value);
    const rec = kit.requests({ path: '/v1/responses' }).at(-1)!;
    expect(rec.finished).toBe(false);
    ac.abort();
    await reader.read().catch(() => undefined);
    const closed = await kit.waitForRequest((r) => r.id === rec.id, { until: 'closed' });
    expect(closed.clientClosed).toBe(true);
  });

  it('answers a non-streamed Responses request with the whole response object', async () => {
    openai.setStream({ text: 'whole answer' });
    const body = (await (await post('/v1/responses', { model: 'm', input: 'x' })).json()) as { status: string; output: { content: { text: string }[] }[] };
    expect(body.status).toBe('completed');
    expect(body.output[0]!.content[0]!.text).toBe('whole answer');
  });

  it('fails by key and by script: 401 for one key then success with the next, 502 HTML, 500 JSON once', async () => {
    const gen = (key: string | null) => post('/v1/images/generations', { model: 'm', prompt: 'p' }, key);
    openai.rejectKey('sk-first');
    const first = await gen('sk-first');
    expect(first.status).toBe(401);
    expect(((await first.json()) as { error: { message: string; code: string } }).error).toMatchObject({ code: 'invalid_api_key', message: expect.stringMatching(/^Incorrect API key provided/) });
    expect((await gen('sk-second')).status).toBe(200);
    expect(openai.calls.map((c) => [c.key, c.status])).toEqual([
      ['sk-first', 401],
      ['sk-second', 200],
    ]);

    expect((await gen(null)).status).toBe(401);

    openai.fail(failures.html(502), { endpoint: 'images.generations' });
    const html = await gen('sk-second');
    expect([html.status, html.headers.get('content-type')]).toEqual([502, 'text/html']);
    expect(await html.text()).toMatch(/^<html>[\s\S]*502 Bad Gateway/);

    openai.fail(failures.json(500, 'internal error'), { key: 'sk-second' });
    expect((await gen('sk-other')).status).toBe(200);
    const err = await gen('sk-second');
    expect([err.status, await err.json()]).toEqual([500, { error: { message: 'internal error', type: 'server_error', param: null, code: null } }]);
    expect((await gen('sk-second')).status).toBe(200);

    openai.acceptKeys('sk-only');
    expect((await gen('sk-second')).status).toBe(401);
    expect((await gen('sk-only')).status).toBe(200);
  });

  it('speaks a real WAV, or what the test scripts', async () => {
    const speak = () => post('/v1/audio/speech', { model: 'gpt-4o-mini-tts', input: '你好', voice: 'alloy', response_format: 'wav', speed: 1 });
    const res = await speak();
    expect(res.headers.get('content-type')).toBe('audio/wav');
    const wav = Buffer.from(await res.arrayBuffer());
    expect([wav.toString('ascii', 0, 4), wav.toString('ascii', 8, 12), wav.readUInt32LE(24), wav.readUInt32LE(40)]).toEqual(['RIFF', 'WAVE', 8000, wav.length - 44]);
    expect(wav.length).toBeGreaterThan(1000);

    openai.setSpeech({ contentType: 'application/octet-stream' });
    expect((await speak()).headers.get('content-type')).toBe('application/octet-stream');
    openai.setSpeech({ json: { error: { message: 'voice not available' } } });
    const json = await speak();
    expect([json.status, await json.json()]).toEqual([200, { error: { message: 'voice not available' } }]);
  });

  it('lists models, per key when scripted', async () => {
    const list = async (key: string) =>
      (await (await kitFetch(kit, kit.url('/v1/models'), { headers: { authorization: `Bearer ${key}` } })).json()) as { data?: { id: string }[]; models?: string[] };
    expect((await list('sk-a')).data!.map((m) => m.id)).toContain('gpt-image-2');
    openai.setModels(['only-for-b'], { key: 'sk-b' }).setModels({ body: { models: ['bare'] } });
    expect((await list('sk-b')).data!.map((m) => m.id)).toEqual(['only-for-b']);
    expect(await list('sk-a')).toEqual({ models: ['bare'] });
  });
});
