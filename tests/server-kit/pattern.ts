// Generated bodies follow a fixed pattern so that either end can check any byte without
// holding the whole body: the byte at offset i is i mod 251. The prime period never lines up
// with power-of-two chunk sizes, so a repeated or skipped chunk shows.

import { createHash } from 'node:crypto';

export const PATTERN_PERIOD = 251;

export function patternByte(offset: number): number {
  return offset % PATTERN_PERIOD;
}

/** `length` pattern bytes starting at `offset`. */
export function patternBytes(offset: number, length: number): Buffer {
  const out = Buffer.allocUnsafe(length);
  let v = offset % PATTERN_PERIOD;
  for (let i = 0; i < length; i++) {
    out[i] = v;
    v = v + 1 === PATTERN_PERIOD ? 0 : v + 1;
  }
  return out;
}

/** SHA-256 (hex) of the first `size` pattern bytes, computed in bounded memory. */
export function patternSha256(size: number): string {
  const hash = createHash('sha256');
  const block = 64 * 1024 - ((64 * 1024) % PATTERN_PERIOD); // whole periods, so every block is equal
  const piece = patternBytes(0, block);
  let left = size;
  while (left > 0) {
    const n = Math.min(left, block);
    hash.update(n === block ? piece : piece.subarray(0, n));
    left -= n;
  }
  return hash.digest('hex');
}
