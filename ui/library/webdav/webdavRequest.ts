// One request to a WebDAV share on the page's own fetch (as taken at start, so code that replaced
// `window.fetch` never sees the password): credentials set by hand (the web view's
// stored ones never go along), a time limit until the answer begins, and the failures mapped to
// the texts the settings tab shows. Only statuses are read, never a multistatus body.
import { t } from '../../app/i18n';
import { trustedFetch } from '../../extensions/pluginGuard';
import { webdavAuthorization, type WebdavTarget } from './webdavAddress';

export const webdavTimeoutMs = 120_000;

/** Files larger than this come in ranges of this size. */
export const webdavPieceBytes = 2 * 1024 * 1024;

/** Time limits and the piece size; tests shorten them. */
export const webdavLimits = { requestMs: webdavTimeoutMs, bodyMs: webdavTimeoutMs, pieceBytes: webdavPieceBytes };

const errors = 'config.webdav.errors';

export type WebdavErrorKey =
  | 'urlRequired'
  | 'requestTimeout'
  | 'connectionFailed'
  | 'authenticationFailed'
  | 'pathMissing'
  | 'responseFailed'
  | 'downloadTimeout'
  | 'emptyUpload'
  | 'invalidManifest'
  | 'localLoadFailed'
  | 'localWriteFailed';

export type WebdavFallbackKey = 'testFailed' | 'directoryFailed' | 'downloadFailed' | 'uploadFailed';

/** A failure with the catalogue's text as message; `status` when the server answered. */
export class WebdavError extends Error {
  constructor(
    readonly key: WebdavErrorKey,
    message: string,
    readonly status?: number,
  ) {
    super(message);
    this.name = 'WebdavError';
  }
}

export const webdavError = (key: WebdavErrorKey, status?: number) => new WebdavError(key, t(`${errors}.${key}`), status);

export interface WebdavRequest {
  method: string;
  headers?: Record<string, string>;
  body?: Blob | string;
}

/** Sends one request; resolves as soon as the answer's head is there. */
export async function webdavRequest(settings: WebdavTarget, url: string, request: WebdavRequest): Promise<Response> {
  const headers: Record<string, string> = { ...request.headers };
  const authorization = webdavAuthorization(settings);
  if (authorization) headers.Authorization = authorization;
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, webdavLimits.requestMs);
  try {
    return await trustedFetch(url, {
      method: request.method,
      headers,
      body: request.body,
      credentials: 'omit',
      cache: 'no-store',
      signal: controller.signal,
    });
  } catch (error) {
    if (timedOut) throw webdavError('requestTimeout');
    if (error instanceof TypeError) throw webdavError('connectionFailed');
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

/** Frees the connection of an answer whose body is of no interest. */
export function discardBody(response: Response): void {
  response.body?.cancel().catch(() => undefined);
}

// Arriving pieces are gathered into the blob a little at a time: the blob's parts live outside
// the page's memory, so a large download is never held there whole (nor twice while joined).
export const blobFoldBytes = 1024 * 1024;

/** A promise that settles with null once `ms` have passed, to race a read against. */
export function deadlineAfter(ms: number): { deadline: Promise<null>; clear(): void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  return { deadline, clear: () => clearTimeout(timer) };
}

/** What of the body arrives within `limitMs`, at most `maxBytes` of it; the rest is cancelled. */
async function readPieces(response: Response, limitMs: number, maxBytes: number): Promise<{ blob: Blob; complete: boolean }> {
  const type = response.headers.get('content-type') ?? '';
  const reader = response.body?.getReader();
  if (!reader) return { blob: new Blob([], { type }), complete: true };
  let blob = new Blob([], { type });
  let pieces: Uint8Array[] = [];
  let held = 0;
  const fold = () => {
    if (pieces.length === 0) return;
    blob = new Blob([blob, ...(pieces as BlobPart[])], { type });
    pieces = [];
    held = 0;
  };
  let size = 0;
  let complete = false;
  const { deadline, clear } = deadlineAfter(limitMs);
  try {
    while (size < maxBytes) {
      const piece = await Promise.race([reader.read(), deadline]);
      if (!piece) break;
      if (piece.done) {
        complete = true;
        break;
      }
      pieces.push(piece.value);
      size += piece.value.byteLength;
      held += piece.value.byteLength;
      if (held >= blobFoldBytes) fold();
    }
  } finally {
    clear();
    if (!complete) reader.cancel().catch(() => undefined);
  }
  fold();
  return { blob, complete };
}

/** The whole body as a blob of the answer's type, read within `limitMs`, else `onTimeout`'s failure. */
export async function readBodyWithin(response: Response, limitMs: number, onTimeout: () => Error): Promise<Blob> {
  let read: { blob: Blob; complete: boolean };
  try {
    read = await readPieces(response, limitMs, Number.POSITIVE_INFINITY);
  } catch (error) {
    // The connection broke mid-body.
    if (error instanceof TypeError) throw webdavError('connectionFailed');
    throw error;
  }
  if (!read.complete) throw onTimeout();
  return read.blob;
}

// Enough of an error page to tell what went wrong; a huge or endless body is cut, not awaited.
const detailBytes = 4096;
const detailMs = 5000;
const detailChars = 120;

/** Maps a failed answer to its text: login, missing path, or the action's fallback with the status. */
export async function throwWebdavResponseError(response: Response, fallback: WebdavFallbackKey): Promise<never> {
  const { status } = response;
  if (status === 401 || status === 403 || status === 404) {
    discardBody(response);
    throw webdavError(status === 404 ? 'pathMissing' : 'authenticationFailed', status);
  }
  let body = '';
  try {
    const { blob } = await readPieces(response, Math.min(detailMs, webdavLimits.bodyMs), detailBytes);
    body = new TextDecoder().decode(await blob.arrayBuffer());
  } catch {
    // the status alone decides
  }
  // Error pages are HTML over many lines: one line of it reads better in a toast.
  const text = body.replace(/\s+/g, ' ').trim().slice(0, detailChars);
  const message = t(`${errors}.responseFailed`, { fallback: t(`${errors}.${fallback}`), status, detail: text ? ` ${text}` : '' });
  throw new WebdavError('responseFailed', message, status);
}
