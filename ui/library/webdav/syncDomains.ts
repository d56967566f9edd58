// The four kinds of data a share holds, each with how it is read, merged and written back here.
import { t } from '../../app/i18n';
import { relinkAssetUrls, useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { imageLogStore, videoLogStore, type GenerationLogStore, type StoredLogRecord } from '../../canvas-model/db/generationLogStore';
import { announceReplacedProjects } from '../../canvas-model/projectReplacements';
import type { CanvasProject } from '../../canvas-model/types';
import { finishedLogWinsTie, mergeById } from './mergeById';
import { syncDomainLabelKey, type SyncDomainKey } from './syncLabels';
import { WebdavError } from './webdavRequest';

export type { SyncDomainKey } from './syncLabels';

type Item = Record<string, unknown>;

export interface SyncDomain {
  key: SyncDomainKey;
  /** The member of the manifest's `data` that holds the list. */
  listField: 'projects' | 'assets' | 'logs';
  mergeField: 'updatedAt' | 'createdAt';
  /** Set when the local list could not be loaded: the domain is left alone. */
  loadFailed(): boolean;
  localData(): Promise<Item[]>;
  mergeData(local: readonly unknown[], remote: readonly unknown[]): Item[];
  /**
   * Writes the merge back, merged once more with the list held at that moment so edits made
   * during the run survive; resolves to the list now held, which the manifest carries.
   */
  applyData(merged: Item[]): Promise<Item[]>;
}

export const localFailure = (key: 'localLoadFailed' | 'localWriteFailed', domain: SyncDomainKey) =>
  new WebdavError(key, t(`config.webdav.errors.${key}`, { domain: t(syncDomainLabelKey(domain)) }));

interface ListStore<T extends { id: string }> {
  key: SyncDomainKey;
  listField: 'projects' | 'assets';
  state(): { loadFailed: boolean; list: T[] };
  replace(list: T[]): void;
  /** Readies the merge for the page before it is written (new media addresses). */
  prepare?(merged: T[]): Promise<T[]>;
  /** Told the entries the merge put in place of the ones held. */
  replaced?(entries: T[]): void;
}

/** A domain held by one of the page's list stores, merged by `updatedAt`. */
function listStoreDomain<T extends { id: string }>(store: ListStore<T>): SyncDomain {
  const merge = <E>(local: readonly unknown[], remote: readonly unknown[]) => mergeById<E>(local, remote, 'updatedAt');
  return {
    key: store.key,
    listField: store.listField,
    mergeField: 'updatedAt',
    loadFailed: () => store.state().loadFailed,
    localData: async () => store.state().list as unknown as Item[],
    mergeData: merge,
    async applyData(merged) {
      const ready = store.prepare ? await store.prepare(merged as unknown as T[]) : (merged as unknown as T[]);
      // Read after any await: nothing may change the list between this read and the write.
      const current = store.state().list;
      const next = merge<T>(current, ready);
      store.replace(next);
      const before = new Map(current.map((e) => [e.id, e]));
      store.replaced?.(next.filter((e) => before.has(e.id) && before.get(e.id) !== e));
      return next as unknown as Item[];
    },
  };
}

const canvasDomain = listStoreDomain<CanvasProject>({
  key: 'canvas',
  listField: 'projects',
  state: () => ({ loadFailed: useCanvasStore.getState().loadFailed, list: useCanvasStore.getState().projects }),
  replace: (list) => useCanvasStore.getState().replaceProjects(list),
  replaced: (projects) => announceReplacedProjects(projects.map((p) => p.id)),
});

const assetsDomain = listStoreDomain<AssetItem>({
  key: 'assets',
  listField: 'assets',
  state: () => ({ loadFailed: useAssetStore.getState().loadFailed, list: useAssetStore.getState().assets }),
  replace: (list) => useAssetStore.getState().replaceAssets(list),
  prepare: (merged) => Promise.all(merged.map((asset) => relinkAssetUrls(asset))),
});

function logDomain(key: SyncDomainKey, store: GenerationLogStore<{ id: string }>): SyncDomain {
  const merge = (local: readonly unknown[], remote: readonly unknown[]) => mergeById<Item>(local, remote, 'createdAt', { localWinsTie: finishedLogWinsTie });
  return {
    key,
    listField: 'logs',
    mergeField: 'createdAt',
    loadFailed: () => false,
    async localData() {
      try {
        return await store.getAll();
      } catch {
        throw localFailure('localLoadFailed', key);
      }
    },
    mergeData: merge,
    async applyData(merged) {
      let next: Item[] = [];
      // Read, merge, clear and write in the log store's one transaction: a log a studio writes
      // meanwhile is either in the read or written after the replacement.
      const written = await store.replaceAll((stored: StoredLogRecord[]) => {
        next = merge(stored, merged).filter((log) => typeof log.id === 'string');
        return next as unknown as { id: string }[];
      });
      if (!written) throw localFailure('localWriteFailed', key);
      return next;
    },
  };
}

export const syncDomainTable: readonly SyncDomain[] = [
  canvasDomain,
  assetsDomain,
  logDomain('image-workbench', imageLogStore as unknown as GenerationLogStore<{ id: string }>),
  logDomain('video-workbench', videoLogStore as unknown as GenerationLogStore<{ id: string }>),
];
