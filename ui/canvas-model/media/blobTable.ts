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

/**
 * Storage key → object URL, so one blob shows through one URL. A URL handed out plainly lives as
 * long as the page; one taken only through holds is revoked when its last hold ends.
 */
export class ObjectUrlCache {
  private urls = new Map<string, string>();
  /** Keys whose URL only holds know of, with their number of holds. */
  private held = new Map<string, number>();

  has(key: string): boolean {
    return this.urls.has(key);
  }
  get(key: string): string | undefined {
    const url = this.urls.get(key);
    // Whoever asks plainly may keep the URL anywhere: it is no longer the holds' to revoke.
    if (url !== undefined) this.held.delete(key);
    return url;
  }
  set(key: string, url: string): void {
    this.urls.set(key, url);
    this.held.delete(key);
  }
  /** The key's URL under one more hold; `make` gives one when none is cached. */
  hold(key: string, make: () => string): string {
    const url = this.urls.get(key);
    if (url !== undefined) {
      const count = this.held.get(key);
      if (count !== undefined) this.held.set(key, count + 1);
      return url;
    }
    const fresh = make();
    this.urls.set(key, fresh);
    this.held.set(key, 1);
    return fresh;
  }
  /** Ends one hold; the last one revokes a URL nobody took plainly meanwhile. */
  release(key: string, url: string): void {
    const count = this.held.get(key);
    if (count === undefined || this.urls.get(key) !== url) return;
    if (count > 1) {
      this.held.set(key, count - 1);
      return;
    }
    this.held.delete(key);
    this.urls.delete(key);
    URL.revokeObjectURL(url);
  }
  /** Revokes and forgets the key's URL. */
  drop(key: string): void {
    const url = this.urls.get(key);
    this.held.delete(key);
    if (url === undefined) return;
    URL.revokeObjectURL(url);
    this.urls.delete(key);
  }
  /** Object URLs alive now. */
  get size(): number {
    return this.urls.size;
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
