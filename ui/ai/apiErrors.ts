// Error texts and error reading shared by every AI client. Every failure that reaches a caller
// carries a final user text as its message.
import { t } from '../app/i18n';

export function apiErrorText(key: string, values?: Record<string, unknown>): string {
  return t(`apiErrors.${key}`, values);
}

/** The run was cancelled by its caller. Named like the platform's abort so callers can tell it from a failure. */
export class RequestCanceledError extends Error {
  constructor() {
    super(t('common.requestCanceled'));
    this.name = 'AbortError';
  }
}

export function canceledText(): string {
  return t('common.requestCanceled');
}

/** Throws the cancellation when the run's own signal has fired. */
export function throwIfCanceled(signal?: AbortSignal | null): void {
  if (signal?.aborted) throw new RequestCanceledError();
}

/** A request failed with a status that is not OK; the message is already user text. */
export class ApiHttpError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly payload?: unknown,
  ) {
    super(message);
    this.name = 'ApiHttpError';
  }
}

/** The failure of a video endpoint, with the service's request id when it gave one. */
export class VideoHttpError extends Error {
  constructor(
    readonly status: number | undefined,
    readonly payload: unknown,
    readonly requestId = '',
  ) {
    super(videoHttpMessage(status, payload));
    this.name = 'VideoHttpError';
  }
}

function videoHttpMessage(status: number | undefined, payload: unknown): string {
  const body = extractErrorMessage(payload);
  if (body && status) return `${body}（HTTP ${status}）`;
  if (body) return body;
  if (status === 401 || status === 403) return apiErrorText('authenticationFailed');
  if (status === 429) return apiErrorText('rateLimited');
  if (status) return `${apiErrorText('requestFailed')}（HTTP ${status}）`;
  return apiErrorText('requestFailed');
}

/** The error the script HTTP client raises; shaped so `describeRequestError` can read it. */
export class ScriptHttpError extends Error {
  constructor(
    message: string,
    readonly code: 'ERR_NETWORK' | 'ERR_CANCELED' | 'ERR_BAD_RESPONSE',
    readonly response?: { status: number; data: unknown },
  ) {
    super(message);
    this.name = code === 'ERR_CANCELED' ? 'CanceledError' : 'ScriptHttpError';
  }
}

export function isAbortLike(error: unknown): boolean {
  if (error instanceof ScriptHttpError) return error.code === 'ERR_CANCELED';
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const looksLikeHtml = (text: string) => /<[a-z!][\s\S]*>/i.test(text);

export function extractErrorMessage(body: unknown): string {
  if (body === undefined || body === null) return '';
  if (typeof body === 'string') {
    const text = body.trim();
    if (!text) return '';
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = undefined;
    }
    if (isRecord(parsed) || Array.isArray(parsed)) return extractErrorMessage(parsed);
    if (typeof parsed === 'string') return extractErrorMessage(parsed === text ? undefined : parsed) || parsed;
    if (looksLikeHtml(text)) return apiErrorText('htmlError', { preview: `${text.slice(0, 80)}...` });
    return text;
  }
  if (!isRecord(body)) return '';
  for (const key of ['msg', 'message', 'error', 'detail']) {
    const value = body[key];
    if (typeof value === 'string' || isRecord(value)) {
      const found = extractErrorMessage(value);
      if (found) return found;
    }
  }
  return '';
}

export function httpStatusMessage(status: number | undefined, fallback: string): string {
  if (!status) return fallback;
  if (status === 401 || status === 403) return apiErrorText('authenticationFailed');
  if (status === 429) return apiErrorText('rateLimited');
  if (status === 404) return apiErrorText('notFound');
  if (status === 502) return apiErrorText('badGateway');
  if (status === 503) return apiErrorText('serviceBusy');
  return apiErrorText('httpFailed', { status });
}

/** The body parsed as JSON when it parses, else its text (empty: nothing); a failed status raises. */
export async function readJsonResponse(response: Response, fallback: string): Promise<unknown> {
  const text = await response.text();
  let body: unknown = text || undefined;
  try {
    if (text) body = JSON.parse(text);
  } catch {
    body = text;
  }
  if (!response.ok) {
    const message = extractErrorMessage(body);
    throw new ApiHttpError(message ? `${message}（HTTP ${response.status}）` : httpStatusMessage(response.status, fallback), response.status, body);
  }
  return body;
}

/**
 * A failure to reach the service at all (refused, name not found, TLS refused, reset): the
 * catalogue's request-failed text in the user's language, with the host's own detail after it.
 * Every fetch, the host's and the web view's, reports these as a TypeError.
 */
export function transportFailureText(error: TypeError): string;
export function transportFailureText(error: unknown): string | undefined;
export function transportFailureText(error: unknown): string | undefined {
  if (!(error instanceof TypeError)) return undefined;
  const detail = error.message.trim();
  return detail ? apiErrorText('requestFailedDetail', { detail }) : apiErrorText('requestFailed');
}

/**
 * The user text of a failure. The run's own signal is checked first: the host's cancellation
 * texts are not named like an abort. Plain texts from the host (refusals) are shown as they are.
 */
export function describeRequestError(error: unknown, fallback: string, signal?: AbortSignal | null): string {
  if (signal?.aborted || isAbortLike(error)) return canceledText();
  if (error instanceof ScriptHttpError) {
    if (!error.response) {
      if (error.code !== 'ERR_NETWORK') return error.message || fallback;
      return transportFailureText(new TypeError(error.message));
    }
    return extractErrorMessage(error.response.data) || httpStatusMessage(error.response.status, '') || error.message || fallback;
  }
  // A status failure was read once already; reading its text again would nest previews.
  if (error instanceof ApiHttpError || error instanceof VideoHttpError) return error.message || fallback;
  const transport = transportFailureText(error);
  if (transport) return transport;
  if (error instanceof Error) return extractErrorMessage(error.message) || error.message || fallback;
  if (typeof error === 'string') return extractErrorMessage(error) || fallback;
  return fallback;
}

/** A failure turned into an error whose message is final; a cancellation stays a cancellation. */
export function toRequestError(error: unknown, fallback: string, signal?: AbortSignal | null): Error {
  if (signal?.aborted || isAbortLike(error)) return new RequestCanceledError();
  return new Error(describeRequestError(error, fallback, signal));
}

const failoverPatterns: RegExp[] = [
  /invalid api key|unauthorized|authentication|permission|forbidden/i,
  /no available (?:compatible |image |video |audio |text )?accounts?/i,
  /(?:image|video|audio) generation is not enabled/i,
  /videos? api is not supported|video platform|not enabled for this group/i,
  /account[^\n]*(?:not available|unavailable)/i,
  /model[^\n]*(?:not found|does not exist|not available|unavailable|not configured)/i,
  /unsupported model|invalid model|does not support/i,
  /requires an? (?:image|video|audio) model/i,
  /channel[^\n]*model/i,
  /(?<!\d)(?:401|403)(?!\d)/,
  /模型不存在|模型不可用|模型未配置|不支持模型|不支持该模型|需要图片模型|需要图像模型|需要视频模型|需要音频模型/,
  /没有可用[\s\S]*账号|无可用兼容账号|无可用的兼容账号|权限|未开启|未启用|视频平台/,
];

/** Whether a failure names a key, permission or model-availability problem, so the next key may help. */
export function isKeyFailoverError(error: unknown): boolean {
  // A refused key is a refused key whether or not its text carries the status.
  if ((error instanceof ApiHttpError || error instanceof VideoHttpError) && (error.status === 401 || error.status === 403)) return true;
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error ?? '');
  return failoverPatterns.some((p) => p.test(text));
}
