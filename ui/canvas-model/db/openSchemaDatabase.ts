import { openDB, type IDBPDatabase } from 'idb';

/**
 * Opens a database once per page at whatever version it has, creating every listed object
 * store. A store found missing after the open (an older schema) is created by reopening one
 * version higher. Key-value stores only: keys are out of line.
 */
export interface DatabaseOpener {
  (): Promise<IDBPDatabase>;
  /** The database with this store too, created on first use by an open one version higher. */
  withStore(store: string): Promise<IDBPDatabase>;
}

export function createDatabaseOpener(name: string, listed: readonly string[]): DatabaseOpener {
  let pending: Promise<IDBPDatabase> | null = null;
  // Stores asked for later join the list, so every later open (or upgrade) keeps them.
  const stores = new Set(listed);

  const reset = () => {
    pending = null;
  };
  const handlers = {
    upgrade(db: IDBPDatabase) {
      for (const store of stores) {
        if (!db.objectStoreNames.contains(store)) db.createObjectStore(store);
      }
    },
    // Another connection wants to upgrade: step aside and reopen on the next call.
    blocking(_current: number, _next: number | null, event: IDBVersionChangeEvent) {
      (event.target as IDBDatabase).close();
      reset();
    },
    terminated: reset,
  };

  async function openOnce(): Promise<IDBPDatabase> {
    let db = await openDB(name, undefined, handlers);
    if ([...stores].some((store) => !db.objectStoreNames.contains(store))) {
      const next = db.version + 1;
      db.close();
      db = await openDB(name, next, handlers);
    }
    return db;
  }

  const open = () => {
    if (!pending) {
      pending = openOnce().catch((error) => {
        reset();
        throw error;
      });
    }
    return pending;
  };
  const withStore = async (store: string) => {
    stores.add(store);
    const opened = open();
    const db = await opened;
    if (db.objectStoreNames.contains(store)) return db;
    // Open transactions finish before the connection closes; the next open upgrades.
    // Only the caller that finds the current connection lacking the store replaces it.
    if (pending === opened) {
      db.close();
      reset();
    }
    return open();
  };
  return Object.assign(open, { withStore });
}
