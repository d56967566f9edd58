import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type Kit, patternBytes, startKit } from '../server-kit';
import { AppDriver } from './app';

// shellFetch as the page holds it, inside an async function body run in the page.
const withFetch = (body: string) => `const shellFetch = window.__velmoraE2E.shellFetch;\n${body}`;

describe('shellFetch in the real window', () => {
  let kit: Kit;
  let app: AppDriver;
  beforeAll(async () => {
    kit = await startKit();
    app = await AppDriver.launch({ env: { VELMORA_TEST_CA_FILE: kit.caFile } });
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('reads an event stream as it arrives and stops it on abort', async () => {
    kit.route({
      path: '/v1/responses',
      answer: {
        headers: { 'content-type': 'text/event-stream' },
        chunks: ['data: 1\n\n', 'data: 2\n\n', 'data: 3\n\n', 'data: 4\n\n'],
        // Far apart, so a page slowed by a busy machine still reads them one by one.
        chunkDelayMs: 1000,
        hold: true,
      },
    });
    const got = await app.session.evalAsync<{ events: string[]; spread: number; error: string; type: string }>(
      withFetch(`
        const ctl = new AbortController();
        const res = await shellFetch(args[0], { method: 'POST', body: '{}', signal: ctl.signal });
        const reader = res.body.getReader();
        const events = [], times = [];
        let text = '';
        while (events.length < 2) {
          const { value } = await reader.read();
          text += new TextDecoder().decode(value);
          times.push(Date.now());
          events.push(...text.split('\\n\\n').filter(Boolean));
          text = '';
        }
        ctl.abort();
        let error = 'none';
        try { await reader.read(); } catch (e) { error = e; }
        return { events, spread: times[times.length - 1] - times[0], error: String(error), type: res.headers.get('content-type') };`),
      [kit.url('/v1/responses')],
    );
    // A late read may take the next event along; what counts is that they came in order, and not all at once.
    expect(got.events.slice(0, 2)).toEqual(['data: 1', 'data: 2']);
    expect(got.events.length).toBeLessThan(4);
    expect(got.spread).toBeGreaterThan(500);  // the second event came later, not with the whole body
    expect(got.error).toBe('Request cancelled');
    expect(got.type).toBe('text/event-stream');
    const record = await kit.waitForRequest({ path: '/v1/responses' }, { until: 'closed' });
    expect(record.clientClosed).toBe(true);
  });

  it('uploads form data with its boundary and the bytes intact', async () => {
    kit.route({ method: 'POST', path: '/v1/images/edits', answer: { json: { ok: true } } });
    const size = 300_000;
    const reply = await app.session.evalAsync<unknown>(
      withFetch(`
        const bytes = new Uint8Array(args[1]);
        for (let i = 0; i < bytes.length; i++) bytes[i] = i % 251;
        const form = new FormData();
        form.append('model', 'img-1');
        form.append('image', new Blob([bytes], { type: 'image/png' }), 'ref.png');
        const res = await shellFetch(args[0], { method: 'POST', body: form, headers: { authorization: 'Bearer k' } });
        return await res.json();`),
      [kit.url('/v1/images/edits'), size],
    );
    expect(reply).toEqual({ ok: true });
    const record = await kit.waitForRequest({ path: '/v1/images/edits' });
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(record.headers['content-type'] as string)?.[1];
    expect(boundary).toBeTruthy();
    expect(record.body.includes(Buffer.from('--' + boundary))).toBe(true);
    expect(record.body.includes(Buffer.from(patternBytes(0, size)))).toBe(true);
    expect(record.headers.origin).toBe('velmora://localhost');
    expect(record.headers.authorization).toBe('Bearer k');
  });

  it('uploads a large body in chunks with the bytes intact', async () => {
    const size = 20 * 1024 * 1024;
    const expected = new Uint8Array(size);
    for (let i = 0; i < size; i++) expected[i] = (i * 7) % 251;
    const got = await app.session.evalAsync<{ bytes: number; sha256: string }>(
      withFetch(`
        const body = new Uint8Array(args[1]);
        for (let i = 0; i < body.length; i++) body[i] = (i * 7) % 251;
        const res = await shellFetch(args[0], { method: 'POST', body });
        return await res.json();`),
      [kit.url('/__kit/sink'), size],
    );
    expect(got.bytes).toBe(size);
    expect(got.sha256).toBe(createHash('sha256').update(expected).digest('hex'));

    // Form data that large takes the same path and keeps its multipart framing.
    const form = await app.session.evalAsync<{ bytes: number }>(
      withFetch(`
        const form = new FormData();
        form.append('model', 'img-1');
        form.append('image', new Blob([new Uint8Array(args[1]).fill(9)], { type: 'image/png' }), 'big.png');
        const res = await shellFetch(args[0], { method: 'POST', body: form });
        return await res.json();`),
      [kit.url('/__kit/sink?form=1'), 6 * 1024 * 1024],
    );
    const record = await kit.waitForRequest({ path: '/__kit/sink?form=1' });
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(record.headers['content-type'] as string)?.[1];
    expect(boundary).toBeTruthy();
    expect(record.body.subarray(0, boundary!.length + 2).toString()).toBe('--' + boundary);
    expect(form.bytes).toBeGreaterThan(6 * 1024 * 1024);
  });

  it('answers a 204 with a null body, and refuses plain http before connecting', async () => {
    kit.route({ method: 'DELETE', path: '/v1/files/1', answer: { status: 204 } });
    const got = await app.session.evalAsync<[number, boolean, string, string]>(
      withFetch(`
        const res = await shellFetch(args[0], { method: 'DELETE' });
        let refusal = '';
        try { await shellFetch(args[1]); } catch (e) { refusal = typeof e === 'string' ? e : 'not plain text: ' + e; }
        let failure = '';
        try { await shellFetch(args[2]); } catch (e) { failure = e instanceof TypeError ? 'TypeError' : 'other: ' + e; }
        return [res.status, res.body === null, refusal, failure];`),
      [kit.url('/v1/files/1'), kit.plainUrl('/x'), 'https://127.0.0.1:1/closed'],
    );
    expect(got).toEqual([204, true, `url not allowed on the configured scope: ${kit.plainUrl('/x')}`, 'TypeError']);
    expect(kit.requests({ path: '/x' })).toEqual([]);
  });
});
