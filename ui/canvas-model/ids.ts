import { nanoid } from 'nanoid';

/** 21 URL-safe characters, each the low 6 bits of a cryptographic random byte. */
export function randomId(): string {
  return nanoid();
}

/** Five base-36 characters from an ordinary random fraction (fewer when it is short). */
export function base36Suffix(): string {
  return Math.random().toString(36).slice(2, 7);
}

/** Node ids: type, time in ms, optional extra parts, five base-36 characters. */
export function nodeId(type: string, ms: number = Date.now(), ...extra: Array<string | number>): string {
  return [type, ms, ...extra, base36Suffix()].join('-');
}
