/** The saved form of a store: its persisted fields and the schema version (always 0). */
export interface PersistedEnvelope<P> {
  state: P;
  version: number;
}

export const persistVersion = 0;
export const persistKeyPrefix = 'endless-board:';

export function persistKey(storeName: string): string {
  return `${persistKeyPrefix}${storeName}`;
}

type MaybePromise<T> = T | Promise<T>;

/** Storage of envelopes; adapters decide when a write reaches the disk and report their own failures. */
export interface EnvelopeStorage<P> {
  getItem(key: string): MaybePromise<PersistedEnvelope<P> | null>;
  setItem(key: string, envelope: PersistedEnvelope<P>): MaybePromise<void>;
  removeItem(key: string): MaybePromise<void>;
}

/** Text storage: what localStorage and the IndexedDB key-value layer offer. */
export interface TextStorage {
  getItem(key: string): MaybePromise<string | null>;
  setItem(key: string, text: string): MaybePromise<void>;
  removeItem(key: string): MaybePromise<void>;
}

export function serialiseEnvelope<P>(envelope: PersistedEnvelope<P>): string {
  return JSON.stringify({ state: envelope.state, version: envelope.version });
}

/** Parses an envelope text; throws when it is not one. */
export function parseEnvelope<P>(text: string): PersistedEnvelope<P> {
  const value: unknown = JSON.parse(text);
  if (!value || typeof value !== 'object') throw new Error('stored value is not an envelope');
  const { state, version } = value as { state?: unknown; version?: unknown };
  if (!state || typeof state !== 'object' || typeof version !== 'number') {
    throw new Error('stored value is not an envelope');
  }
  return { state: state as P, version };
}
