// The studios' generation logs in IndexedDB: one record per log, keyed by its id, stored as a
// structured object. Writes never reject: a failure is shown to the user and reported back.
import type { ImageGenerationLog, VideoGenerationLog } from '../generationLogs';
import { noteSaveFailure, noteSaveSuccess } from '../persist/saveNotice';
import { endlessBoardStores, openEndlessBoardDb, type EndlessBoardStore } from './endlessBoardDb';

/**
 * A record as found in the store. Older versions and synchronisation may have written any shape,
 * so readers repair each one before use.
 */
export type StoredLogRecord = Record<string, unknown>;

export interface GenerationLogStore<T extends { id: string }> {
  /** True once written. */
  put(log: T): Promise<boolean>;
  /** True once gone (also when it was never there). */
  delete(id: string): Promise<boolean>;
  /** Every stored record, in key order. Rejects when the store cannot be read. */
  getAll(): Promise<StoredLogRecord[]>;
  /**
   * Clears the store and writes the logs in one transaction: either all of it happens or none.
   * Given a merge, the logs are what it makes of the records stored at that moment, read in the
   * same transaction, so a log another page writes meanwhile is not lost.
   */
  replaceAll(logs: readonly T[] | ((stored: StoredLogRecord[]) => readonly T[])): Promise<boolean>;
  /**
   * Writes the log only when `when` accepts the record stored under its id (undefined: none), read
   * in the same transaction, so nothing written meanwhile is overwritten unseen.
   */
  putWhen(log: T, when: (stored: StoredLogRecord | undefined) => boolean): Promise<'written' | 'kept' | 'failed'>;
}

export function createGenerationLogStore<T extends { id: string }>(
  storeName: EndlessBoardStore,
  open = openEndlessBoardDb,
): GenerationLogStore<T> {
  const write = async (op: () => Promise<unknown>): Promise<boolean> => {
    try {
      await op();
      noteSaveSuccess(storeName);
      return true;
    } catch (error) {
      noteSaveFailure(storeName, error);
      return false;
    }
  };

  return {
    put: (log) => write(async () => (await open()).put(storeName, log, log.id)),
    delete: (id) => write(async () => (await open()).delete(storeName, id)),
    async getAll() {
      const values: unknown[] = await (await open()).getAll(storeName);
      return values.filter((v): v is StoredLogRecord => typeof v === 'object' && v !== null);
    },
    replaceAll: (logs) =>
      write(async () => {
        const tx = (await open()).transaction(storeName, 'readwrite');
        const requests: Promise<unknown>[] = [tx.done];
        try {
          let next: readonly T[];
          if (typeof logs === 'function') {
            const stored: unknown[] = await tx.store.getAll();
            next = logs(stored.filter((v): v is StoredLogRecord => typeof v === 'object' && v !== null));
          } else next = logs;
          requests.push(tx.store.clear());
          for (const log of next) requests.push(tx.store.put(log, log.id));
        } catch (error) {
          // A record that cannot be stored (no key, not cloneable): the clear must not commit alone.
          tx.abort();
          await Promise.allSettled(requests);
          throw error;
        }
        await Promise.all(requests);
      }),
    async putWhen(log, when) {
      let outcome: 'written' | 'kept' = 'kept';
      const ok = await write(async () => {
        const tx = (await open()).transaction(storeName, 'readwrite');
        const found: unknown = await tx.store.get(log.id);
        const stored = typeof found === 'object' && found !== null ? (found as StoredLogRecord) : undefined;
        if (when(stored)) {
          await tx.store.put(log, log.id);
          outcome = 'written';
        }
        await tx.done;
      });
      return ok ? outcome : 'failed';
    },
  };
}

export const imageLogStore = createGenerationLogStore<ImageGenerationLog>(endlessBoardStores.imageGenerationLogs);
export const videoLogStore = createGenerationLogStore<VideoGenerationLog>(endlessBoardStores.videoGenerationLogs);
