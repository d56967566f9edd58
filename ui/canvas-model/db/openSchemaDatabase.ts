import { openDB, type IDBPDatabase } from 'idb';

/**
 * Opens a database once per page at whatever version it has, creating every listed object
 * store. A store found missing after the open (an older schema) is created by reopening one
 * version higher. Key-value stores only: keys are out of line.
 */
export function createDatabaseOpener(name: string, stores: readonly string[]): () => Promise<IDBPDatabase> {
  let pending: Promise<IDBPDatabase> | null = null;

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
    if (stores.some((store) => !db.objectStoreNames.contains(store))) {
      const next = db.version + 1;
      db.close();
      db = await openDB(name, next, handlers);
    }
    return db;
  }

  return () => {
    if (!pending) {
      pending = openOnce().catch((error) => {
        reset();
        throw error;
      });
    }
    return pending;
  };
}
