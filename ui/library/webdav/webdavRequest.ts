// One request to a WebDAV share on the page's own fetch: credentials set by hand (the web view's
// stored ones never go along), a time limit until the answer begins, and the failures mapped to
// the texts the settings tab shows. Only statuses are read, never a multistatus body.
import { t } from '../../app/i18n';
import { webdavAuthorization, type WebdavTarget } from './webdavAddress';

export const webdavTimeoutMs = 120_000;

/** Time limits; tests shorten them. */
export const webdavLimits = { requestMs: webdavTimeoutMs, bodyMs: webdavTimeoutMs };

const errors = 'config.webdav.errors';

export type WebdavErrorKey =
  | 'urlRequired'
  | 'requestTimeout'
  | 'connectionFailed'
  | 'authenticationFailed'
  | 'pathMissing'
  | 'responseFailed'
  | 'downloadTimeout'
  | 'emptyUpload';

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
    return await fetch(url, {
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

/**
 * The body as a blob of the answer's type, read within `limitMs`; `onTimeout` gives the failure.
 * At most `maxBytes` are kept (the rest is cancelled) when given.
 */
export async function readBodyWithin(
  response: Response,
  limitMs: number,
  onTimeout: () => Error,
  maxBytes = Number.POSITIVE_INFINITY,
): Promise<Blob> {
  const type = response.headers.get('content-type') ?? '';
  const reader = response.body?.getReader();
  if (!reader) return new Blob([], { type });
  const pieces: Uint8Array[] = [];
  let size = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(onTimeout()), limitMs);
  });
  try {
    while (size < maxBytes) {
      const { done, value } = await Promise.race([reader.read(), deadline]);
      if (done) break;
      pieces.push(value);
      size += value.byteLength;
    }
  } catch (error) {
    reader.cancel().catch(() => undefined);
    throw error;
  } finally {
    clearTimeout(timer);
  }
  if (size >= maxBytes) reader.cancel().catch(() => undefined);
  return new Blob(pieces as BlobPart[], { type });
}

// Enough of an error page to tell what went wrong; a huge or endless body is cut, not awaited.
const detailBytes = 4096;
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
    const blob = await readBodyWithin(response, webdavLimits.bodyMs, () => new Error('body timed out'), detailBytes);
    body = new TextDecoder().decode(await blob.arrayBuffer());
  } catch {
    // the status alone decides
  }
  // Error pages are HTML over many lines: one line of it reads better in a toast.
  const text = body.replace(/\s+/g, ' ').trim().slice(0, detailChars);
  const message = t(`${errors}.responseFailed`, { fallback: t(`${errors}.${fallback}`), status, detail: text ? ` ${text}` : '' });
  throw new WebdavError('responseFailed', message, status);
}
