// How much the page keeps in its main database, store by store, beside the web view's estimate.
import type { IDBPDatabase } from 'idb';

import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';

export interface StoreReport {
  name: string;
  records: number;
  bytes: number;
}

export interface DatabaseReport {
  name: string;
  version: number;
  bytes: number;
  stores: StoreReport[];
}

export interface StorageReport {
  /** null when the platform gives no figure (the app's own scheme has no `navigator.storage`). */
  usage: number | null;
  quota: number | null;
  contentBytes: number;
  databases: DatabaseReport[];
}

export const storeLabelKeys: Record<string, string> = {
  [endlessBoardStores.appState]: 'config.localStorage.stores.appState',
  [endlessBoardStores.imageFiles]: 'config.localStorage.stores.images',
  [endlessBoardStores.mediaFiles]: 'config.localStorage.stores.media',
  [endlessBoardStores.imageGenerationLogs]: 'config.localStorage.stores.imageLogs',
  [endlessBoardStores.videoGenerationLogs]: 'config.localStorage.stores.videoLogs',
  [endlessBoardStores.agentChatMessages]: 'config.localStorage.stores.agentMessages',
  [endlessBoardStores.promptCache]: 'config.localStorage.stores.promptCache',
};

export function storeLabel(name: string, translate: (key: string) => string): string {
  const key = storeLabelKeys[name];
  return key ? translate(key) : name;
}

/** Bytes of the text's UTF-8 form, counted from its code units without encoding a copy. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3; // a lone surrogate is written as U+FFFD, three bytes
  }
  return bytes;
}

export function recordBytes(value: unknown): number {
  if (typeof Blob !== 'undefined' && value instanceof Blob) return value.size;
  if (value instanceof ArrayBuffer) return value.byteLength;
  if (ArrayBuffer.isView(value)) return value.byteLength;
  if (typeof value === 'string') return utf8Length(value);
  let json: string | undefined;
  try {
    json = JSON.stringify(value);
  } catch {
    return 0; // a cycle or a BigInt: it has no JSON text, and one record must not fail the report
  }
  return typeof json === 'string' ? utf8Length(json) : 0;
}

export function formatStorageBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1024 ** 2) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 ** 3) return `${(n / 1024 ** 2).toFixed(1)} MB`;
  return `${(n / 1024 ** 3).toFixed(2)} GB`;
}

/** Usage as a share of the quota, at most 100; null without both figures. */
export function quotaPercent(usage: number | null, quota: number | null): number | null {
  if (usage === null || quota === null || quota <= 0) return null;
  return Math.min(100, (usage / quota) * 100);
}

type AnyDb = IDBPDatabase<unknown>;

interface WalkableCursor {
  value: unknown;
  continue(): Promise<WalkableCursor | null>;
}
/** The part of an object store the walk needs. */
export interface WalkableStore {
  name: string;
  openCursor(): Promise<WalkableCursor | null>;
}

/** Counts records and value bytes; keys are not counted. A blob value is a handle: its size is known without reading it. */
export async function measureObjectStore(store: WalkableStore): Promise<StoreReport> {
  let records = 0;
  let bytes = 0;
  for (let cursor = await store.openCursor(); cursor; cursor = await cursor.continue()) {
    records += 1;
    bytes += recordBytes(cursor.value);
  }
  return { name: store.name, records, bytes };
}

/**
 * Reads through the page's shared connection, which creates any missing store: opening the
 * database here by hand would create it empty on a fresh profile. The connection stays open
 * because every other module shares it.
 */
export async function measureDatabase(open: () => Promise<AnyDb> = openEndlessBoardDb as () => Promise<AnyDb>): Promise<DatabaseReport> {
  const db = await open();
  const names = [...db.objectStoreNames];
  if (names.length === 0) return { name: db.name, version: db.version, bytes: 0, stores: [] };
  const tx = db.transaction(names, 'readonly');
  const [stores] = await Promise.all([Promise.all(names.map((name) => measureObjectStore(tx.objectStore(name) as unknown as WalkableStore))), tx.done]);
  stores.sort((a, b) => b.bytes - a.bytes);
  return { name: db.name, version: db.version, bytes: stores.reduce((sum, s) => sum + s.bytes, 0), stores };
}

async function platformEstimate(): Promise<{ usage: number | null; quota: number | null }> {
  const storage = typeof navigator === 'undefined' ? undefined : navigator.storage;
  if (!storage?.estimate) return { usage: null, quota: null };
  try {
    const estimate = await storage.estimate();
    return { usage: estimate.usage ?? null, quota: estimate.quota ?? null };
  } catch {
    return { usage: null, quota: null };
  }
}

export async function estimateStorage(open?: () => Promise<AnyDb>): Promise<StorageReport> {
  const [estimate, main] = await Promise.all([platformEstimate(), measureDatabase(open)]);
  return { ...estimate, contentBytes: main.bytes, databases: [main] };
}
