import { beforeEach, describe, expect, it, vi } from 'vitest';

import { BODY_CHUNK_SIZE, BODY_CHUNKS_IN_FLIGHT, BODY_CREDIT_STEP, STREAMED_BODY_THRESHOLD, hostFetch } from './http';
import { shellFetch } from './shellFetch';

type Handler = (args: unknown, options?: { headers?: Record<string, string> }) => unknown;

// A stand-in for the host's http family: each command answered by a scripted handler.
function fakeHost(handlers: Record<string, Handler>) {
  const calls: { cmd: string; args: unknown; options?: { headers?: Record<string, string> } }[] = [];
  const bridge = {
    invoke: async (cmd: string, args: unknown, options?: { headers?: Record<string, string> }) => {
      calls.push({ cmd, args, options });
      const name = cmd.replace('plugin:http|', '');
      const handler = handlers[name];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args, options);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
    metadata: { currentWindow: { label: 'main' } },
  };
  (globalThis as unknown as { window: unknown }).window = { __VELMORA_BRIDGE__: bridge, __VELMORA_SHELL__: true };
  return calls;
}

const chunk = (text: string, flag = 0) => {
  const bytes = new TextEncoder().encode(text);
  const out = new Uint8Array(bytes.length + 1);
  out.set(bytes);
  out[bytes.length] = flag;
  return out.buffer;
};
const END = new Uint8Array([1]).buffer;
// The host's body stream: the given chunks, then its end (or it stays open with `open`).
const streamOf = (texts: string[], open = false) =>
  new ReadableStream<Uint8Array>({
    start(c) {
      for (const t of texts) c.enqueue(new TextEncoder().encode(t));
      if (!open) c.close();
    },
  });
const head = (status: number, extra: Partial<{ url: string; headers: [string, string][] }> = {}) => ({
  status,
  statusText: status === 200 ? 'OK' : '',
  url: extra.url ?? 'https://api.example.com/final',
  headers: extra.headers ?? [['content-type', 'text/plain']],
  rid: 7,
});
const names = (calls: { cmd: string }[]) => calls.map((c) => c.cmd.replace('plugin:http|', ''));

describe('shellFetch', () => {
  beforeEach(() => {
    (globalThis as unknown as { window: unknown }).window = {};
  });

  it('streams the body as the host sends it and gives a standard response', async () => {
    const calls = fakeHost({
      fetch: () => 3,
      fetch_send: () => head(200, { headers: [['x-b', 'ok'], ['content-type', 'text/event-stream']] }),
      fetch_body_stream: () => streamOf(['data: 1\n\n', 'data: 2\n\n']),
      fetch_read_body: () => END,
    });
    const res = await shellFetch('https://api.example.com/start', { method: 'POST', body: '{"a":1}', headers: { 'X-Key': 'k' } });
    expect([res.status, res.statusText, res.ok, res.url]).toEqual([200, 'OK', true, 'https://api.example.com/final']);
    expect(res.headers.get('x-b')).toBe('ok');
    expect(names(calls)).toEqual(['fetch', 'fetch_send']);  // nothing read before the page asks
    const copy = res.clone();
    expect([copy.url, copy.headers.get('x-b')]).toEqual(['https://api.example.com/final', 'ok']);
    expect(await res.text()).toBe('data: 1\n\ndata: 2\n\n');
    // One stream for the body, then one read for its outcome.
    expect(names(calls)).toEqual(['fetch', 'fetch_send', 'fetch_body_stream', 'fetch_read_body']);
    expect(calls[2].options).toEqual({ stream: true });

    // The body crossed as raw bytes; the rest as ASCII JSON in a header.
    const first = calls[0];
    expect(new TextDecoder().decode(first.args as Uint8Array)).toBe('{"a":1}');
    const config = JSON.parse(first.options!.headers!.clientConfig);
    expect(config).toMatchObject({ method: 'POST', url: 'https://api.example.com/start', data: null });
    expect(config.headers).toEqual([['content-type', 'text/plain;charset=UTF-8'], ['x-key', 'k']]);

    expect(() => ((res as unknown as { url: string }).url = 'x')).toThrow();
    expect(res.url).toBe('https://api.example.com/final');
  });

  it.each([
    ['the end flag', () => END, 'data'],
    ['the host failing the transfer', () => Promise.reject('error sending request: Connection reset by peer'), 'error sending request: Connection reset by peer'],
    ['more bytes after the end', () => chunk('late'), 'the response body went on after its stream ended'],
  ])('ends the body as the last read says: %s', async (_, last, outcome) => {
    fakeHost({ fetch: () => 3, fetch_send: () => head(200), fetch_body_stream: () => streamOf(['da', 'ta']), fetch_read_body: last });
    const res = await hostFetch('https://api.example.com/video');
    expect(await res.text().catch((e) => e)).toBe(outcome);
  });

  it('tells the host what the reader has taken, never what the web view only holds', async () => {
    // Six half-steps wait in the web view's stream; the reader takes three of them.
    const half = new Uint8Array(BODY_CREDIT_STEP / 2);
    const calls = fakeHost({
      fetch: () => 3,
      fetch_send: () => head(200),
      fetch_body_stream: () =>
        new ReadableStream<Uint8Array>({
          start(c) {
            for (let i = 0; i < 6; i++) c.enqueue(half.slice());
          },
        }),
      fetch_body_credit: () => null,
    });
    const res = await hostFetch('https://api.example.com/video');
    const reader = res.body!.getReader();
    for (let i = 0; i < 3; i++) await reader.read();
    const credits = () => calls.filter((c) => c.cmd === 'plugin:http|fetch_body_credit').map((c) => c.args);
    expect(credits()).toEqual([{ rid: 7, received: BODY_CREDIT_STEP }]);
    await reader.read();
    expect(credits()).toEqual([{ rid: 7, received: BODY_CREDIT_STEP }, { rid: 7, received: 2 * BODY_CREDIT_STEP }]);
  });

  it('a reader that stops mid-body stops the web view stream and drops the body on the host', async () => {
    let hostStreamCancelled = false;
    const calls = fakeHost({
      fetch: () => 3,
      fetch_send: () => head(200),
      fetch_body_stream: () =>
        new ReadableStream<Uint8Array>({
          pull(c) {
            c.enqueue(new Uint8Array(64 * 1024));
          },
          cancel() {
            hostStreamCancelled = true;
          },
        }),
      fetch_body_credit: () => null,
      fetch_cancel_body: () => null,
    });
    const res = await hostFetch('https://api.example.com/huge.json');
    const reader = res.body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(hostStreamCancelled).toBe(true);
    expect(calls.filter((c) => c.cmd === 'plugin:http|fetch_cancel_body').map((c) => c.args)).toEqual([{ rid: 7 }]);
    expect(names(calls)).not.toContain('fetch_read_body');
  });

  it('types the body blob by the reply content type', async () => {
    fakeHost({
      fetch: () => 3,
      fetch_send: () => head(200, { headers: [['content-type', 'image/gif'], ['set-cookie', 'a=1']] }),
      fetch_body_stream: () => streamOf(['GIF', '89a']),
      fetch_read_body: () => END,
    });
    const res = await shellFetch('https://api.example.com/pic');
    expect(res.headers.get('set-cookie')).toBe('a=1');
    const blob = await res.blob();
    expect([blob.type, blob.size]).toEqual(['image/gif', 6]);
  });

  it('sends form data with its multipart boundary unless the caller set a content type', async () => {
    const calls = fakeHost({ fetch: () => 1, fetch_send: () => head(204) });
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array([0, 255, 10])], { type: 'image/png' }), 'a.png');
    await hostFetch('https://api.example.com/v1/images/edits', { method: 'POST', body: form });
    const config = JSON.parse(calls[0].options!.headers!.clientConfig);
    const type = config.headers.find(([n]: string[]) => n === 'content-type')[1] as string;
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(type)?.[1];
    expect(boundary).toBeTruthy();
    expect(new TextDecoder('latin1').decode(calls[0].args as Uint8Array)).toContain('--' + boundary);

    await hostFetch('https://api.example.com/x', { method: 'POST', body: 'x', headers: { 'content-type': 'application/json' } });
    expect(JSON.parse(calls[2].options!.headers!.clientConfig).headers).toEqual([['content-type', 'application/json']]);
    await hostFetch('https://api.example.com/x', { method: 'POST' });
    expect(calls[4].args).toMatchObject({ clientConfig: { data: null } });
  });

  it.each([101, 103, 204, 205, 304])('gives status %i a null body and reads nothing', async (status) => {
    const calls = fakeHost({ fetch: () => 1, fetch_send: () => head(status) });
    const res = await hostFetch('https://api.example.com/x');
    expect([res.status, res.body]).toEqual([status, null]);
    expect(names(calls)).toEqual(['fetch', 'fetch_send']);
  });

  it('rejects transport failures as TypeError and refusals as their plain text', async () => {
    fakeHost({ fetch: () => 1, fetch_send: () => Promise.reject('error sending request: Connection refused') });
    const failure = await hostFetch('https://api.example.com/x').catch((e) => e);
    expect(failure).toBeInstanceOf(TypeError);
    expect(failure.message).toBe('error sending request: Connection refused');

    fakeHost({ fetch: () => Promise.reject('url not allowed on the configured scope: http://a.example/') });
    expect(await hostFetch('http://a.example/').catch((e) => e)).toBe('url not allowed on the configured scope: http://a.example/');
  });

  describe('abort', () => {
    it('before anything is sent', async () => {
      const calls = fakeHost({});
      const error = await hostFetch('https://a.example/', { signal: AbortSignal.abort() }).catch((e) => e);
      expect([error instanceof Error, error.message]).toEqual([true, 'Request cancelled']);
      expect(calls).toEqual([]);
    });

    it('while the request is prepared', async () => {
      const ctl = new AbortController();
      const calls = fakeHost({
        fetch: () => {
          ctl.abort();
          return 5;
        },
        fetch_cancel: () => null,
      });
      const error = await hostFetch('https://a.example/', { signal: ctl.signal }).catch((e) => e);
      expect(error.message).toBe('Request cancelled');
      expect(calls.map((c) => [c.cmd, c.args])).toContainEqual(['plugin:http|fetch_cancel', { rid: 5 }]);
    });

    it('while waiting for the response', async () => {
      const ctl = new AbortController();
      let rejectSend: (reason: string) => void = () => {};
      fakeHost({
        fetch: () => 5,
        fetch_send: () =>
          new Promise((_, reject) => {
            rejectSend = reject;
            setTimeout(() => ctl.abort(), 0);
          }),
        fetch_cancel: () => rejectSend('Request canceled'),
      });
      expect(await hostFetch('https://a.example/', { signal: ctl.signal }).catch((e) => e)).toBe('Request canceled');
    });

    it('while the body is read', async () => {
      const ctl = new AbortController();
      const calls = fakeHost({
        fetch: () => 5,
        fetch_send: () => head(200),
        fetch_body_stream: () => streamOf(['first'], true),
        fetch_cancel: () => Promise.reject('The resource id 5 is invalid.'),
        fetch_cancel_body: () => null,
      });
      const res = await hostFetch('https://a.example/', { signal: ctl.signal });
      const reader = res.body!.getReader();
      expect(new TextDecoder().decode((await reader.read()).value)).toBe('first');
      ctl.abort();
      expect(await reader.read().catch((e) => e)).toBe('Request cancelled');
      expect(calls.map((c) => [c.cmd, c.args])).toContainEqual(['plugin:http|fetch_cancel_body', { rid: 7 }]);
    });

    it('by cancelling the stream', async () => {
      const calls = fakeHost({ fetch: () => 5, fetch_send: () => head(200), fetch_body_stream: () => streamOf(['x']), fetch_cancel_body: () => null });
      const res = await hostFetch('https://a.example/');
      await res.body!.cancel();
      expect(names(calls)).toEqual(['fetch', 'fetch_send', 'fetch_cancel_body']);
    });
  });
  describe('sends a large body in chunks after the send has started', () => {
    const size = Math.max(2 * BODY_CHUNK_SIZE, STREAMED_BODY_THRESHOLD) + 10;
    const chunks = Math.ceil(size / BODY_CHUNK_SIZE);
    const pattern = () => {
      const body = new Uint8Array(size);
      for (let i = 0; i < size; i++) body[i] = i % 251;
      return body;
    };
    interface Sent {
      bytes: Uint8Array;
      headers: Record<string, string>;
      afterRefusal: boolean;
    }
    // The host side: chunk i is answered answers[i] (true when missing), the newest one first, so
    // answers come out of order; the send ends once the host wants no more. A refusal waits for the
    // chunks first in flight to arrive and is given before any of them is answered, so which chunks
    // follow it does not hang on how the machine schedules the answers' timers.
    function uploadHost(answers: boolean[], total = size) {
      const sent: Sent[] = [];
      let inFlight = 0;
      let mostInFlight = 0;
      let refused = false;
      let release!: () => void;
      const fed = new Promise<void>((resolve) => (release = resolve));
      let arrived!: () => void;
      const firstInFlight = new Promise<void>((resolve) => (arrived = resolve));
      let refusalGiven = () => {};
      const refusal = answers.includes(false) ? new Promise<void>((resolve) => (refusalGiven = resolve)) : Promise.resolve();
      const calls = fakeHost({
        fetch: () => 9,
        fetch_send: async () => {
          await fed;
          return head(200);
        },
        fetch_body_chunk: async (args, options) => {
          const index = sent.length;
          sent.push({ bytes: new Uint8Array(args as Uint8Array), headers: options!.headers!, afterRefusal: refused });
          if (sent.length === Math.min(BODY_CHUNKS_IN_FLIGHT, Math.ceil(total / BODY_CHUNK_SIZE))) arrived();
          inFlight += 1;
          mostInFlight = Math.max(mostInFlight, inFlight);
          const wanted = answers[index] ?? true;
          if (wanted) {
            await refusal;
            await new Promise((resolve) => setTimeout(resolve, 10 - (index % 3) * 4));
          } else {
            await firstInFlight;
            refused = true;
            refusalGiven();
          }
          inFlight -= 1;
          if (!wanted || sent.reduce((n, c) => n + c.bytes.length, 0) === total) release();
          return wanted;
        },
      });
      return { calls, sent, mostInFlight: () => mostInFlight, idle: () => inFlight === 0 };
    }

    it('each chunk once, at its offset, a few at a time', async () => {
      const body = pattern();
      const host = uploadHost([]);
      await hostFetch('https://api.example.com/upload', { method: 'PUT', body });
      expect(host.calls[0].args).toMatchObject({ clientConfig: { method: 'PUT', data: null }, bodyLength: size });
      expect(names(host.calls).slice(0, 3)).toEqual(['fetch', 'fetch_send', 'fetch_body_chunk']);
      const offsets = host.sent.map((c) => Number(c.headers.offset));
      expect(offsets).toEqual(Array.from({ length: chunks }, (_, i) => i * BODY_CHUNK_SIZE));
      expect(host.sent.map((c) => c.headers.last)).toEqual(Array.from({ length: chunks }, (_, i) => (i === chunks - 1 ? '1' : '0')));
      expect(host.sent.every((c) => c.headers.rid === '9')).toBe(true);
      const joined = new Uint8Array(size);
      for (const c of host.sent) joined.set(c.bytes, Number(c.headers.offset));
      expect(Buffer.from(joined).equals(Buffer.from(pattern()))).toBe(true);
      expect(host.mostInFlight()).toBe(Math.min(BODY_CHUNKS_IN_FLIGHT, chunks));
    });

    it('stops once the host needs no more', async () => {
      const host = uploadHost([true, false]);
      await hostFetch('https://api.example.com/upload', { method: 'PUT', body: pattern() });
      // The send ends at the refusal; the chunks still on their way are answered after it, and a
      // feeder that went on would ask for the next chunk in the same turn.
      await vi.waitFor(() => expect(host.idle()).toBe(true));
      await new Promise((resolve) => setTimeout(resolve, 0));
      // The chunks already on their way when the refusal came, and none after it.
      expect(host.sent.length).toBe(Math.min(BODY_CHUNKS_IN_FLIGHT, chunks));
      expect(host.sent.filter((c) => c.afterRefusal)).toEqual([]);
    });

    it('sends just the bytes of a view into a larger buffer', async () => {
      const host = uploadHost([], size - 5);
      await hostFetch('https://api.example.com/upload', { method: 'POST', body: pattern().subarray(5) });
      const joined = new Uint8Array(size - 5);
      for (const c of host.sent) joined.set(c.bytes, Number(c.headers.offset));
      expect(host.calls[0].args).toMatchObject({ bodyLength: size - 5 });
      expect(Buffer.from(joined).equals(Buffer.from(pattern().subarray(5)))).toBe(true);
    });

    it('refuses a body on GET as fetch does', async () => {
      uploadHost([]);
      await expect(hostFetch('https://api.example.com/upload', { body: pattern() })).rejects.toThrow(TypeError);
    });
  });
});
