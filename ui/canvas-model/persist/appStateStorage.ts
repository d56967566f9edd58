import type { IDBPDatabase } from 'idb';

import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import type { TextStorage } from './envelope';

/** An IndexedDB read failed and no fallback copy exists: the stored value is unknown, not absent. */
export class StoredValueUnreadableError extends Error {
  constructor(key: string, cause: unknown) {
    super(`stored value of ${key} could not be read`, { cause });
    this.name = 'StoredValueUnreadableError';
  }
}

/**
 * The IndexedDB write failed. The value went to localStorage instead, but that copy may not
 * outlive the run (the web view can take it in memory only), so the save is not done.
 */
export class DurableWriteFailedError extends Error {
  constructor(key: string, cause: unknown) {
    super(`${key} was not written to IndexedDB`, { cause });
    this.name = 'DurableWriteFailedError';
  }
}

export interface AppStateStorageOptions {
  open?: () => Promise<IDBPDatabase>;
  local?: () => Storage | undefined;
  storeName?: string;
}

function requireLocal(local: () => Storage | undefined): Storage {
  const storage = local();
  if (!storage) throw new Error('localStorage is not available');
  return storage;
}

/**
 * Key-value text storage in IndexedDB ("app_state"), falling back per call to localStorage.
 * A copy left in localStorage by a failed IndexedDB write is newer than IndexedDB's value:
 * reads prefer it, and the next successful IndexedDB write removes it. A write counts as done
 * only when IndexedDB committed it.
 */
export function createAppStateStorage({
  open = openEndlessBoardDb,
  local = () => globalThis.localStorage,
  storeName = endlessBoardStores.appState,
}: AppStateStorageOptions = {}): TextStorage {
  const localCopy = (key: string): string | null => {
    try {
      return local()?.getItem(key) || null;
    } catch {
      return null;
    }
  };
  const dropLocalCopy = (key: string) => {
    try {
      const storage = local();
      if (storage && storage.getItem(key) !== null) storage.removeItem(key);
    } catch {
      // Nothing to drop when localStorage is blocked.
    }
  };

  return {
    async getItem(key) {
      let db: IDBPDatabase;
      try {
        db = await open();
      } catch {
        // IndexedDB cannot be used at all: localStorage holds the value, absent means absent.
        return requireLocal(local).getItem(key) || null;
      }
      const copy = localCopy(key);
      let value: unknown;
      try {
        value = await db.get(storeName, key);
      } catch (error) {
        if (copy) return copy;
        throw new StoredValueUnreadableError(key, error);
      }
      if (copy) return copy;
      return typeof value === 'string' && value !== '' ? value : null;
    },
    async setItem(key, text) {
      try {
        const db = await open();
        // Done when the transaction has committed, not when its request succeeded: a window
        // closed or a process killed in between keeps nothing.
        const tx = db.transaction(storeName, 'readwrite');
        await Promise.all([tx.objectStore(storeName).put(text, key), tx.done]);
      } catch (error) {
        requireLocal(local).setItem(key, text);
        throw new DurableWriteFailedError(key, error);
      }
      dropLocalCopy(key);
    },
    async removeItem(key) {
      try {
        const db = await open();
        await db.delete(storeName, key);
      } catch {
        requireLocal(local).removeItem(key);
        return;
      }
      dropLocalCopy(key);
    },
  };
}

export const appStateStorage = createAppStateStorage();
