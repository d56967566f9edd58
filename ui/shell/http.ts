// The host side of `shellFetch`: a standard fetch carried by the "http" command family, free of
// the web view's cross-origin rules. Loaded lazily by shellFetch.ts.
import { invoke } from './bridge';
import { encodeFormData } from './multipart';

/** Settings the host accepts beside the standard init; the page never sets them. */
export interface HostFetchExtras {
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: unknown;
  danger?: unknown;
}
/** A body of bytes is read while it is sent: leave it unchanged until the fetch settles. */
export type ShellFetchInit = RequestInit & HostFetchExtras;

interface ShellFetchResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const CANCELLED = 'Request cancelled';
// Bodies above this size cross the bridge in chunks while the host already sends them. The
// web view carries a request body to the host more slowly per byte the larger it is, so the
// chunks stay at 1 MiB, where the bridge moves bytes fastest.
export const STREAMED_BODY_THRESHOLD = 4 * 1024 * 1024;
export const BODY_CHUNK_SIZE = 1024 * 1024;
// One call's round trip is mostly waiting; two or three in flight keep the bridge busy.
export const BODY_CHUNKS_IN_FLIGHT = 3;
// A streamed response body is paced by the bytes the page has taken, reported in steps of this
// size; the host sends 8 MiB past the last report, so the step stays well below that.
export const BODY_CREDIT_STEP = 1024 * 1024;
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
// Host failures that mean the network, TLS or the protocol failed (not a refusal or a cancel).
const TRANSPORT_FAILURES = ['error sending request', 'too many redirects', 'failed to read the response header'];

function isTransportFailure(error: unknown): error is string {
  return typeof error === 'string' && TRANSPORT_FAILURES.some((prefix) => error.startsWith(prefix));
}

// The bytes travel raw; the rest goes in a header, so it must be ASCII.
function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

// Header values are byte strings; a UTF-8 value with wider characters is shown as its bytes.
function byteString(value: string): string {
  // eslint-disable-next-line no-control-regex
  if (/^[\u0000-\u00ff]*$/.test(value)) return value;
  return Array.from(new TextEncoder().encode(value), (b) => String.fromCharCode(b)).join('');
}

interface BodyState {
  rid: number;
  done: boolean;
  refs: number;
}

// Bodies dropped unread: the host lets the transfer and its connection go.
const unreadBodies =
  typeof FinalizationRegistry === 'undefined'
    ? undefined
    : new FinalizationRegistry<BodyState>((state) => {
        state.refs -= 1;
        if (state.refs <= 0 && !state.done) void invoke('plugin:http|fetch_cancel_body', { rid: state.rid }).catch(() => {});
      });

function watchBody(target: object | null, state: BodyState | null) {
  if (!target || !state || !unreadBodies) return;
  state.refs += 1;
  unreadBodies.register(target, state);
}

// The body arrives as one stream from the host (fetch_body_stream), read at the web view's own
// pace: a call per chunk cost a round trip each and held the download to a fraction of what the
// web view carries. The web view takes that stream in as fast as the host writes it, whatever the
// page reads, so the page tells the host how much it has taken (fetch_body_credit) and the host
// sends only a window past that: a slow or stopped reader holds the transfer, not a growing
// buffer. The stream's end does not tell a whole body from a failed transfer, so one
// fetch_read_body after it gives the outcome: the end flag, or the host's failure text.
function bodyStream(rid: number, signal: AbortSignal | null | undefined): { stream: ReadableStream<Uint8Array>; state: BodyState } {
  const state: BodyState = { rid, done: false, refs: 0 };
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
  let received = 0;
  let reported = 0;
  const drop = () => {
    if (state.done) return;
    state.done = true;
    reader?.cancel().catch(() => {});
    void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
  };
  const onAbort = () => {
    if (state.done) return;
    drop();
    controller.error(CANCELLED);
  };
  const taken = (bytes: number) => {
    received += bytes;
    if (received - reported < BODY_CREDIT_STEP) return;
    reported = received;
    void invoke('plugin:http|fetch_body_credit', { rid, received }).catch(() => {});
  };
  const finish = async (c: ReadableStreamDefaultController<Uint8Array>) => {
    const reply = new Uint8Array(await invoke<ArrayBuffer>('plugin:http|fetch_read_body', { rid }));
    if (state.done) return;
    state.done = true;
    signal?.removeEventListener('abort', onAbort);
    if (reply.length === 0 || reply[reply.length - 1] === 1) c.close();
    else c.error('the response body went on after its stream ended');
  };
  const source: UnderlyingDefaultSource<Uint8Array> = {
    start(c) {
      controller = c;
      signal?.addEventListener('abort', onAbort, { once: true });
    },
    async pull(c) {
      try {
        if (!reader) {
          const body = await invoke<ReadableStream<Uint8Array> | null>('plugin:http|fetch_body_stream', { rid }, { stream: true });
          if (state.done) {
            void body?.cancel().catch(() => {});
            return;
          }
          if (!body) return await finish(c);
          reader = body.getReader();
        }
        const { done, value } = await reader.read();
        if (state.done) return;
        if (done) return await finish(c);
        taken(value.byteLength);
        c.enqueue(value);
      } catch (error) {
        if (state.done) return;
        state.done = true;  // the host has already dropped a body whose read failed
        signal?.removeEventListener('abort', onAbort);
        c.error(error);
        void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
      }
    },
    cancel() {
      signal?.removeEventListener('abort', onAbort);
      drop();
    },
  };
  const stream = new ReadableStream<Uint8Array>(source, { highWaterMark: 0 });
  // The web view may keep only the stream's source alive while it reads (not the stream
  // objects page code sees), so the source is what tells a dropped body from a read one.
  watchBody(source, state);
  return { stream, state };
}

// Feeds a streamed body to the host a few chunks at a time, each with its offset, so the next
// chunk is already on its way while the host answers one. The host answers each chunk once it
// has room (true) or once it needs no more (false: sent, cancelled, failed or redirected away).
// A refused chunk also ends the feed: the host has then failed the send itself.
async function feedBody(rid: number, data: Uint8Array, signal: AbortSignal | null | undefined): Promise<void> {
  let next = 0;
  let stopped = false;
  const feeder = async () => {
    while (!stopped && next < data.byteLength) {
      if (signal?.aborted) break;
      const at = next;
      const end = Math.min(at + BODY_CHUNK_SIZE, data.byteLength);
      next = end;
      let wanted: boolean;
      try {
        wanted = await invoke<boolean>('plugin:http|fetch_body_chunk', data.subarray(at, end), {
          headers: { rid: String(rid), offset: String(at), last: end === data.byteLength ? '1' : '0' },
        });
      } catch {
        wanted = false;
      }
      if (!wanted) break;
    }
    stopped = true;
  };
  await Promise.all(Array.from({ length: BODY_CHUNKS_IN_FLIGHT }, feeder));
}

function makeResponse(reply: ShellFetchResponse, body: ReadableStream<Uint8Array> | null): Response {
  const plainStatus = reply.status >= 200 && reply.status <= 599;
  const headers = new Headers();
  for (const [name, value] of reply.headers) headers.append(name, byteString(value));
  // The constructor's copy of the headers is what types the body's blob; the property below keeps
  // the full list readable (the constructor drops Set-Cookie).
  const response = new Response(body, { status: plainStatus ? reply.status : 200, statusText: reply.statusText, headers });
  const fixed: PropertyDescriptorMap = {
    url: { value: reply.url, enumerable: true },
    headers: { value: headers, enumerable: true },
  };
  if (!plainStatus) fixed.status = { value: reply.status, enumerable: true };
  Object.defineProperties(response, fixed);
  const clone = response.clone.bind(response);
  Object.defineProperty(response, 'clone', {
    value: () => {
      const copy = clone();
      Object.defineProperties(copy, fixed);
      return copy;
    },
  });
  return response;
}

// A body of bytes is sent from the caller's own buffer as the upload goes, not copied first as
// fetch does: for a large body the copy took longer than the transfer (freshly allocated memory
// is slow to touch) and doubled the page's memory. Every other body type goes through a Request.
async function requestAndBytes(input: string | URL | Request, init: RequestInit): Promise<{ request: Request; data: Uint8Array | null }> {
  const { body } = init;
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
    const request = new Request(input, { ...init, body: null });
    // GET and HEAD fall through, where the Request refuses their body as fetch does.
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      const view = body instanceof ArrayBuffer ? new Uint8Array(body) : new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
      return { request, data: view.byteLength > 0 ? view : null };
    }
  }
  const request = new Request(input, init);
  const buffer = await request.arrayBuffer();
  return { request, data: buffer.byteLength > 0 ? new Uint8Array(buffer) : null };
}

/** A standard fetch through the host. */
export async function hostFetch(input: string | URL | Request, init: ShellFetchInit = {}): Promise<Response> {
  const signal = init.signal;
  if (signal?.aborted) throw new Error(CANCELLED);
  const { maxRedirections, connectTimeout, proxy, danger, ...standard } = init;

  const headers = new Headers(standard.headers ?? []);
  if (standard.body instanceof FormData) {
    const encoded = await encodeFormData(standard.body);
    standard.body = encoded.bytes;
    if (!headers.get('content-type')) headers.set('content-type', encoded.contentType);
  }
  const { request, data } = await requestAndBytes(input, standard);
  request.headers.forEach((value, name) => {
    if (!headers.get(name)) headers.set(name, value);
  });
  const pairs: [string, string][] = [];
  headers.forEach((value, name) => pairs.push([name, value]));
  if (signal?.aborted) throw new Error(CANCELLED);

  const clientConfig = {
    method: request.method,
    url: request.url,
    headers: pairs,
    data: null,
    maxRedirections,
    connectTimeout,
    proxy,
    danger,
  };
  const streamed = data !== null && data.byteLength > STREAMED_BODY_THRESHOLD;
  const rid = streamed
    ? await invoke<number>('plugin:http|fetch', { clientConfig, bodyLength: data.byteLength })
    : data
      ? await invoke<number>('plugin:http|fetch', data, { headers: { clientConfig: asciiJson(clientConfig) } })
      : await invoke<number>('plugin:http|fetch', { clientConfig });

  if (signal?.aborted) {
    void invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
    throw new Error(CANCELLED);
  }
  const onAbort = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
  signal?.addEventListener('abort', onAbort, { once: true });

  let reply: ShellFetchResponse;
  try {
    const sending = invoke<ShellFetchResponse>('plugin:http|fetch_send', { rid });
    // The send is under way before the first chunk, so both transfers overlap.
    if (streamed) void feedBody(rid, data, signal);
    reply = await sending;
  } catch (error) {
    throw isTransportFailure(error) ? new TypeError(error) : error;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  const body = NULL_BODY_STATUSES.has(reply.status) ? null : bodyStream(reply.rid, signal);
  return makeResponse(reply, body?.stream ?? null);
}
