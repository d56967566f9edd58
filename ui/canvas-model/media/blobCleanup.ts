// What the blob clean-up may treat as live, and whether it may run at all.
import { useCanvasStore } from '../canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import { openVelmoraCanvasDb, velmoraCanvasStores } from '../db/velmoraCanvasDb';
import type { BlobTable, ProtectedKeys } from './blobTable';
import { collectStorageKeys } from './storageKeys';

export type CleanupSourceStatus = 'loading' | 'ready' | 'failed';

/** A persisted store whose records in memory can hold storage keys. */
export interface CleanupSource {
  status(): CleanupSourceStatus;
  roots(): unknown;
}

/**
 * The persisted lists, plus holders whose media only memory refers to for a while (a studio's
 * strip and its runs, a page's working copy, an open editor, a pull not yet applied): the
 * upload grace is shorter than their lives.
 */
export type CleanupSourceName =
  | 'projects'
  | 'assets'
  | 'imageStudio'
  | 'videoStudio'
  | 'directorDesk'
  | 'ecommerceStudio'
  | 'assetEditor'
  | 'webdavSync';
const requiredSources: readonly CleanupSourceName[] = ['projects', 'assets'];
const sources = new Map<CleanupSourceName, CleanupSource>();

/** Registers (or replaces) the source the clean-up reads for the name. */
export function registerCleanupSource(name: CleanupSourceName, source: CleanupSource): void {
  sources.set(name, source);
}

/**
 * Until both the project list and the asset list have been loaded from storage, their lists in
 * memory say nothing about what is stored, so nothing may be deleted; after a failed load
 * that stays so for the rest of the page's life.
 */
export function cleanupAllowed(): boolean {
  return requiredSources.every((name) => sources.get(name)?.status() === 'ready');
}

/** Every record of the generation logs and the studio project stores. */
export async function readPersistedRoots(): Promise<unknown[]> {
  const [main, studio] = await Promise.all([openEndlessBoardDb(), openVelmoraCanvasDb()]);
  return Promise.all([
    main.getAll(endlessBoardStores.imageGenerationLogs),
    main.getAll(endlessBoardStores.videoGenerationLogs),
    studio.getAll(velmoraCanvasStores.directorProjects),
    studio.getAll(velmoraCanvasStores.ecommerceProjects),
  ]);
}

export interface SweepOptions {
  table: BlobTable;
  accept: (key: string) => boolean;
  roots: unknown;
  protectedKeys: ProtectedKeys;
  remove: (keys: string[]) => Promise<void>;
}

/**
 * Deletes the table's blobs that no record refers to. The stored keys are listed before the
 * live ones are gathered, so a blob written meanwhile is never on the list; a failure while
 * gathering deletes nothing.
 */
export async function sweepUnreferenced({ table, accept, roots, protectedKeys, remove }: SweepOptions): Promise<void> {
  if (!cleanupAllowed()) return;
  const stored = await table.keys();
  if (stored.length === 0) return;
  const persisted = await readPersistedRoots();
  if (!cleanupAllowed()) return;
  const live = new Set<string>();
  collectStorageKeys(roots, accept, live);
  for (const source of sources.values()) collectStorageKeys(source.roots(), accept, live);
  collectStorageKeys(persisted, accept, live);
  const dead = stored.filter((key) => !live.has(key) && !protectedKeys.has(key));
  if (dead.length > 0) await remove(dead);
}

registerCleanupSource('projects', {
  status: () => {
    const { hydrated, loadFailed } = useCanvasStore.getState();
    return !hydrated ? 'loading' : loadFailed ? 'failed' : 'ready';
  },
  roots: () => useCanvasStore.getState().projects,
});
