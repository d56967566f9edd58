// A studio's project list in "velmora-canvas": the whole list under one key, written through
// the write sequencer shared with the canvas store.
import type { IDBPDatabase } from 'idb';

import { openVelmoraCanvasDb, type VelmoraCanvasStore } from '../../canvas-model/db/velmoraCanvasDb';
import { createWriteSequencer, type SequencedWrite } from '../../canvas-model/persist/writeSequencer';

export const projectsKey = 'projects';
/** Long typing still reaches the disk about once a second, as on the canvas. */
export { canvasWriteMaxWaitMs as projectWriteMaxWaitMs } from '../../canvas-model/canvasStore';

/** The stored value is there but is not a project list: it must be left as it is. */
export class ProjectsUnreadableError extends Error {
  constructor() {
    super('stored projects are not a list');
    this.name = 'ProjectsUnreadableError';
  }
}

export interface ProjectStorageOptions {
  storeName: VelmoraCanvasStore;
  delayMs: number;
  maxWaitMs: number;
  open?: () => Promise<IDBPDatabase>;
}

export interface ProjectStorage<T> {
  /** The stored list (empty when there is none); throws when it cannot be read as a list. */
  read(): Promise<unknown[]>;
  /** Writes the list once changes pause. */
  schedule(list: T[]): void;
  /** Writes the pending list now (after any running write). */
  flush(): Promise<void>;
  /** Hands the list over and writes it now. */
  writeNow(list: T[]): Promise<void>;
  hasPending(): boolean;
  onWritten(listener: (report: SequencedWrite<T[]>) => void): () => void;
}

export function createProjectStorage<T>({ storeName, delayMs, maxWaitMs, open = openVelmoraCanvasDb }: ProjectStorageOptions): ProjectStorage<T> {
  const writes = createWriteSequencer<T[]>({
    delayMs,
    maxWaitMs,
    write: async (_key, list) => {
      const db = await open();
      await db.put(storeName, list, projectsKey);
    },
  });
  const noticeKey = `${storeName}:${projectsKey}`;
  return {
    async read() {
      const db = await open();
      const value: unknown = await db.get(storeName, projectsKey);
      if (value === undefined) return [];
      if (!Array.isArray(value)) throw new ProjectsUnreadableError();
      return value;
    },
    schedule: (list) => writes.schedule(noticeKey, list),
    flush: writes.flush,
    writeNow(list) {
      writes.schedule(noticeKey, list);
      return writes.flush();
    },
    hasPending: writes.hasPending,
    onWritten: writes.onWritten,
  };
}
