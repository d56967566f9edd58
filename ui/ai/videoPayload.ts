// Readers for the many shapes video services answer with.
import { apiErrorText, extractErrorMessage } from './apiErrors';
import { isRecord } from './requestHelpers';

export function isErrorCode(code: unknown): boolean {
  if (typeof code === 'number') return code !== 0 && code !== 200;
  if (typeof code !== 'string') return false;
  const text = code.trim().toLowerCase();
  if (/^\d+$/.test(text)) return Number(text) !== 0 && Number(text) !== 200;
  return !['', '0', '200', 'ok', 'success', 'succeeded', 'completed', 'complete'].includes(text);
}

const videoPath = /\.(mp4|webm|mov)(?=[?#]|$)/i;
const isHttp = (s: string) => /^https?:\/\//i.test(s);

function videoText(value: string): boolean {
  const s = value.trim();
  return isHttp(s) || /^data:video\//i.test(s) || videoPath.test(s);
}

export function findVideoUrl(value: unknown): string | undefined {
  if (typeof value === 'string') return videoText(value) ? value.trim() : undefined;
  if (Array.isArray(value)) {
    for (const item of value) {
      const hit = findVideoUrl(item);
      if (hit) return hit;
    }
    return undefined;
  }
  if (!isRecord(value)) return undefined;
  for (const key of ['video_url', 'result_url', 'download_url', 'uri', 'url']) {
    const v = value[key];
    if (typeof v === 'string' && (isHttp(v.trim()) || /^data:video\//i.test(v.trim()) || /\.mp4(?=[?#]|$)/i.test(v.trim()))) return v.trim();
  }
  for (const key of ['content', 'data', 'metadata', 'result', 'output', 'video', 'files', 'artifacts', 'samples', 'generated_video']) {
    if (value[key] === undefined) continue;
    const hit = findVideoUrl(value[key]);
    if (hit) return hit;
  }
  return undefined;
}

function findIn(value: unknown, own: (v: Record<string, unknown>) => string | undefined, nested: string[]): string | undefined {
  if (Array.isArray(value)) {
    for (const item of value) {
      const hit = findIn(item, own, nested);
      if (hit) return hit;
    }
    return undefined;
  }
  if (!isRecord(value)) return undefined;
  const hit = own(value);
  if (hit !== undefined) return hit;
  for (const key of nested) {
    const inner = findIn(value[key], own, nested);
    if (inner !== undefined) return inner;
  }
  return undefined;
}

export function findTaskId(value: unknown): string | undefined {
  return findIn(
    value,
    (v) => {
      for (const key of ['task_id', 'taskId', 'job_id', 'jobId', 'id', 'request_id', 'requestId']) {
        const x = v[key];
        if (typeof x === 'string' && x.trim()) return x.trim();
        if (typeof x === 'number' && Number.isFinite(x)) return String(x);
      }
      return undefined;
    },
    ['data', 'task', 'result', 'output'],
  );
}

export function findTaskStatus(value: unknown): string | undefined {
  return findIn(
    value,
    (v) => {
      for (const key of ['status', 'state']) if (v[key] !== undefined && v[key] !== null) return String(v[key]);
      if (v.is_final === true || v.isFinal === true || v.done === true) return 'completed';
      return undefined;
    },
    ['data', 'task', 'result', 'output', 'video'],
  );
}

export function normalizeTaskStatus(word: unknown): 'completed' | 'failed' | 'pending' {
  const w = String(word ?? '').trim().toLowerCase();
  if (['completed', 'complete', 'succeeded', 'succeed', 'success', 'done', 'finished', 'ready'].includes(w)) return 'completed';
  if (['failed', 'failure', 'error', 'cancelled', 'canceled', 'rejected'].includes(w)) return 'failed';
  return 'pending';
}

const carriesTask = (v: unknown) => findTaskId(v) !== undefined || findVideoUrl(v) !== undefined || findTaskStatus(v) !== undefined;

export function unwrapTaskPayload(body: unknown, emptyText: string): unknown {
  if (body === undefined || body === null || body === '') throw new Error(emptyText);
  if (Array.isArray(body)) {
    const first = body.find((item) => isRecord(item) && carriesTask(item));
    return first === undefined ? body : unwrapTaskPayload(first, emptyText);
  }
  if (!isRecord(body)) return body;
  if ('code' in body && isErrorCode(body.code)) throw new Error(extractErrorMessage(body) || apiErrorText('requestFailed'));
  for (const key of ['data', 'task', 'result', 'output']) {
    const child = body[key];
    if (isRecord(child) && carriesTask(child)) return unwrapTaskPayload(child, emptyText);
  }
  return body;
}

const requestIdLimit = 160;

/** The service's request id from a reply body, looked up in the body and its usual wrappers. */
export function requestIdFromBody(body: unknown): string {
  const own = (v: unknown): string => {
    if (!isRecord(v)) return '';
    for (const key of ['request_id', 'requestId', 'trace_id', 'traceId']) {
      const x = v[key];
      if (typeof x === 'string' && x.trim()) return x.trim().slice(0, requestIdLimit);
    }
    return '';
  };
  if (!isRecord(body)) return '';
  return own(body) || own(body.error) || own(body.data) || own(body.result);
}

export function requestIdOf(headers: Headers, body: unknown): string {
  const header = headers.get('x-request-id') || headers.get('request-id') || '';
  return header.trim() ? header.trim().slice(0, requestIdLimit) : requestIdFromBody(body);
}

/** The task id in a "location" header's path, URL-decoded. */
export function taskIdFromLocation(location: string | null): string | undefined {
  if (!location) return undefined;
  let path = location;
  try {
    path = new URL(location, 'https://placeholder.invalid').pathname;
  } catch {
    // keep the raw text
  }
  const m = /\/videos(?:\/generations)?\/([^/]+)(?:\/content)?\/?$/.exec(path);
  if (!m || m[1] === 'generations') return undefined;
  try {
    return decodeURIComponent(m[1]);
  } catch {
    return m[1];
  }
}
