import { randomId } from '../ids';

export type StorageKind = 'image' | 'video' | 'audio' | 'file';
export type MediaKind = Exclude<StorageKind, 'image'>;

/** "<kind>:<21-character random id>". */
export function makeStorageKey(kind: StorageKind): string {
  return `${kind}:${randomId()}`;
}

export const isImageStorageKey = (key: string): boolean => key.startsWith('image:');
/** Media walks keep every kind; images in the media store are simply never found there. */
export const isMediaStorageKey = (key: string): boolean => key.includes(':');

/**
 * Adds every text `storageKey` member that `accept` takes, found anywhere under `root`.
 * Shared sub-records are visited once, which also keeps a cyclic record from looping.
 */
export function collectStorageKeys(root: unknown, accept: (key: string) => boolean, found: Set<string> = new Set()): Set<string> {
  const seen = new WeakSet<object>();
  const stack: unknown[] = [root];
  while (stack.length > 0) {
    const value = stack.pop();
    if (!value || typeof value !== 'object' || seen.has(value)) continue;
    seen.add(value);
    if (Array.isArray(value)) {
      for (const item of value) stack.push(item);
      continue;
    }
    const record = value as Record<string, unknown>;
    const key = record.storageKey;
    if (typeof key === 'string' && accept(key)) found.add(key);
    for (const member of Object.values(record)) stack.push(member);
  }
  return found;
}

export const isDataUrl = (text: string): boolean => /^data:/i.test(text.trim());
export const isBlobUrl = (text: string): boolean => /^blob:/i.test(text.trim());
/** Only the prefix: an address that starts like http(s) but does not parse still counts. */
export const hasHttpScheme = (text: string): boolean => /^https?:\/\//i.test(text.trim());

function percentDecodeBytes(text: string): Uint8Array<ArrayBuffer> {
  const out: number[] = [];
  const encoder = new TextEncoder();
  for (let i = 0; i < text.length; ) {
    if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
      out.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 3;
      continue;
    }
    const code = text.codePointAt(i)!;
    const char = String.fromCodePoint(code);
    for (const byte of encoder.encode(char)) out.push(byte);
    i += char.length;
  }
  return Uint8Array.from(out);
}

function base64Bytes(payload: string): Uint8Array<ArrayBuffer> {
  const binary = atob(payload.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Decodes a data URL; `failure` makes the error thrown for text that is not one. */
export function decodeDataUrl(dataUrl: string, failure: () => Error): Blob {
  const comma = dataUrl.indexOf(',');
  if (comma < 0) throw failure();
  const head = dataUrl.slice(0, comma);
  const payload = dataUrl.slice(comma + 1);
  const type = head.replace(/^data:/i, '').split(';')[0].trim() || 'application/octet-stream';
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = /;base64/i.test(head) ? base64Bytes(payload) : percentDecodeBytes(payload);
  } catch {
    throw failure();
  }
  return new Blob([bytes], { type });
}

export function mediaDataUrlToBlob(dataUrl: string): Blob {
  return decodeDataUrl(dataUrl, () => new Error('Invalid data URL'));
}

/** Reads a blob as a data URL without FileReader, which not every runtime has. */
export async function blobToDataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return `data:${blob.type || 'application/octet-stream'};base64,${btoa(binary)}`;
}

/** The signal's reason as an error; a reason that is not one becomes an "AbortError". */
export function abortReason(signal: AbortSignal): Error {
  const reason: unknown = signal.reason;
  return reason instanceof Error ? reason : new DOMException('The operation was aborted.', 'AbortError');
}

export function throwIfAborted(signal?: AbortSignal): void {
  if (signal?.aborted) throw abortReason(signal);
}
