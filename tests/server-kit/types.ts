// Shapes shared by the in-process API and the JSON control endpoints. Everything here except
// `RouteHandler` is plain JSON, so a C++ test can post the same objects the TypeScript tests use.

import type * as http from 'node:http';
import type * as http2 from 'node:http2';

/** A piece of a streamed body: UTF-8 text, or raw bytes as base64. */
export type Chunk = string | { base64: string };

/** How a scripted answer cuts the connection short. */
export interface DropRule {
  /** Cut before any header is sent (`"headers"`), or after this many body bytes. */
  after: 'headers' | number;
  /**
   * `"connection"` (default) destroys the TCP connection, which over HTTP/2 also kills the other
   * streams on it; `"stream"` resets only this HTTP/2 stream (RST_STREAM INTERNAL_ERROR) and
   * falls back to the connection over HTTP/1.1.
   */
  mode?: 'connection' | 'stream';
}

/** One scripted answer. Exactly one body source is used: json, body, bodyBase64, chunks or generate. */
export interface Answer {
  status?: number;
  /** HTTP/1.1 only: the reason phrase sent in the status line. HTTP/2 has none. */
  statusMessage?: string;
  /**
   * Response headers. Code points U+0080..U+00FF go out as single bytes, so a value such as
   * "\u00ff" makes a header that is not UTF-8. Connection-specific headers are left out over h2.
   */
  headers?: Record<string, string | string[]>;
  body?: string;
  bodyBase64?: string;
  /** Serialised with JSON.stringify; content-type application/json unless headers set one. */
  json?: unknown;
  /** Body written piece by piece, `chunkDelayMs` apart (server-sent events, slow bodies). */
  chunks?: Chunk[];
  chunkDelayMs?: number;
  /** Awaited before each piece after the first (in-process kits only): lets a test hold the
   * rest of a stream until the client shows what it got. */
  beforeChunk?: (index: number) => Promise<void>;
  /** Body of `size` generated pattern bytes (see pattern.ts), streamed in `chunkSize` pieces. */
  generate?: { size: number; chunkSize?: number; chunkDelayMs?: number };
  /** Wait this long before sending the headers. */
  delayMs?: number;
  /** Shorthand for a redirect: status (default 302) plus location. */
  redirect?: string | { location: string; status?: number };
  /** Compress the body (text, base64 and json bodies only) and set content-encoding. */
  encoding?: 'gzip' | 'br' | 'deflate';
  /** Keep the response open after the body until the client goes away (endless streams). */
  hold?: boolean;
  drop?: DropRule;
  /** Leave out the content-length that fixed bodies otherwise get (forces chunked over h1). */
  noContentLength?: boolean;
}

/** Which requests a route or a wait applies to. All given fields must match. */
export interface RequestFilter {
  method?: string;
  /** Exact match on the path; compared with the query too when it contains "?". */
  path?: string;
  /** Match on the start of the path (query included). */
  prefix?: string;
  /** An index into the kit's HTTPS origins, or a full origin URL (also the plain-http one). */
  origin?: number | string;
}

export interface RouteDef extends RequestFilter {
  /** Shown in recorded requests as `route`. */
  name?: string;
  /** One answer for every call. */
  answer?: Answer;
  /** Answers for repeated calls: the first call gets [0], the second [1]...; the last repeats. */
  answers?: Answer[];
  /** Serve at most this many requests, then stop matching (later-added routes win otherwise). */
  times?: number;
  /** In-process only: computes the answer, or writes to `ctx.res` itself and returns nothing. */
  handler?: RouteHandler;
}

export type KitResponse = http.ServerResponse | http2.Http2ServerResponse;
export type KitIncoming = http.IncomingMessage | http2.Http2ServerRequest;

export interface HandlerContext {
  /** The request as recorded so far; its body has been read completely. */
  request: RecordedRequest;
  /** How many earlier requests this route has served. */
  call: number;
  req: KitIncoming;
  res: KitResponse;
  /** Aborted when the client goes away. */
  signal: AbortSignal;
  /** Send an answer through the kit's own writer (delays, chunks, drops...). */
  send(answer: Answer): Promise<void>;
}

export type RouteHandler = (ctx: HandlerContext) => Answer | void | Promise<Answer | void>;

export type HttpVersion = '1.1' | '2.0';

export interface RecordedRequest {
  /** Increases by one per request, across all listeners of the kit. */
  id: number;
  /** The listener that got it, e.g. "https://127.0.0.1:40123" or the plain-http one. */
  origin: string;
  /** Kit-wide id of the TCP connection (see `kit.connections()`). */
  connection: number;
  method: string;
  /** Path with query, as sent. */
  path: string;
  /** :authority over h2, Host over h1. */
  authority: string;
  /** Lower-case names, no pseudo-headers; repeated headers joined the way Node joins them. */
  headers: Record<string, string>;
  /** Every header line as sent, in order, names lower-case. */
  rawHeaders: [string, string][];
  /** The request body (in JSON: base64). Only the first `maxRecordedBody` bytes are kept. */
  body: Buffer;
  bodyLength: number;
  bodySha256: string;
  bodyTruncated: boolean;
  httpVersion: HttpVersion;
  /** Milliseconds since the epoch when the headers arrived. */
  time: number;
  /** The whole request body has arrived. */
  bodyComplete: boolean;
  /** Name of the route that answered, "builtin:<name>", or "default" for the 404. */
  route?: string;
  status?: number;
  /** Body bytes written to the client so far. */
  bytesSent: number;
  /** The response was sent completely. */
  finished: boolean;
  /** The client closed or reset the stream or connection before the response was complete. */
  clientClosed: boolean;
  /** The kit cut the connection on purpose (a scripted drop). */
  serverDropped: boolean;
  /** Milliseconds since the epoch when the exchange ended (finished, closed or dropped). */
  endTime?: number;
}

/** A recorded request as JSON carries it. */
export type RecordedRequestJson = Omit<RecordedRequest, 'body'> & { body: string };

export interface ConnectionRecord {
  id: number;
  origin: string;
  /** "h2", "http/1.1", or "plain" for the non-TLS listener. */
  protocol: string;
  remotePort: number;
  openedAt: number;
  closedAt?: number;
}

export interface ProxyRecord {
  id: number;
  /** "connect" for tunnels, "forward" for absolute-form plain-http requests. */
  kind: 'connect' | 'forward';
  /** host:port for CONNECT, the absolute URL for forwards. */
  target: string;
  headers: Record<string, string>;
  /** Whether the kit opened the tunnel or forwarded (loopback targets with valid auth only). */
  allowed: boolean;
  /** 200 for an opened tunnel, else the refusal status. */
  status: number;
  time: number;
}

/** What `waitForRequest` waits for. */
export type WaitUntil = 'headers' | 'received' | 'ended' | 'closed';
