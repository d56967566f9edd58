import type { IDBPDatabase } from 'idb';

/** One object store of blobs keyed by storage key. */
export interface BlobTable {
  get(key: string): Promise<Blob | undefined>;
  put(key: string, blob: Blob): Promise<void>;
  delete(key: string): Promise<void>;
  keys(): Promise<string[]>;
}

export function createBlobTable(open: () => Promise<IDBPDatabase>, storeName: string): BlobTable {
  return {
    async get(key) {
      const value: unknown = await (await open()).get(storeName, key);
      return value instanceof Blob ? value : undefined;
    },
    async put(key, blob) {
      await (await open()).put(storeName, blob, key);
    },
    async delete(key) {
      await (await open()).delete(storeName, key);
    },
    async keys() {
      const keys = await (await open()).getAllKeys(storeName);
      return keys.filter((k): k is string => typeof k === 'string');
    },
  };
}

/** Storage key → object URL for the life of the page, so one blob shows through one URL. */
export class ObjectUrlCache {
  private urls = new Map<string, string>();

  get(key: string): string | undefined {
    return this.urls.get(key);
  }
  set(key: string, url: string): void {
    this.urls.set(key, url);
  }
  /** Revokes and forgets the key's URL. */
  drop(key: string): void {
    const url = this.urls.get(key);
    if (url === undefined) return;
    URL.revokeObjectURL(url);
    this.urls.delete(key);
  }
}

/**
 * Keys the clean-up must not collect: uploads still running, and fresh uploads for a while
 * after they return, since callers record the key in a document a moment later.
 */
export class ProtectedKeys {
  private until = new Map<string, number>();

  constructor(private graceMs: number) {}

  begin(key: string): void {
    this.until.set(key, Number.POSITIVE_INFINITY);
  }
  /** Success keeps the key protected for the grace period; failure releases it. */
  end(key: string, stored: boolean): void {
    if (stored) this.until.set(key, Date.now() + this.graceMs);
    else this.until.delete(key);
  }
  has(key: string): boolean {
    const limit = this.until.get(key);
    if (limit === undefined) return false;
    if (limit > Date.now()) return true;
    this.until.delete(key);
    return false;
  }
}

/** Writes the blob with its key safe from the clean-up meanwhile, and for the grace period once stored. */
export async function putProtected(table: BlobTable, keys: ProtectedKeys, key: string, blob: Blob): Promise<void> {
  keys.begin(key);
  let stored = false;
  try {
    await table.put(key, blob);
    stored = true;
  } finally {
    keys.end(key, stored);
  }
}

/** How long a freshly stored blob stays safe from the clean-up. */
export const freshUploadGraceMs = 120_000;
