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

const canvasDomain: SyncDomain = {
  key: 'canvas',
  listField: 'projects',
  mergeField: 'updatedAt',
  loadFailed: () => useCanvasStore.getState().loadFailed,
  localData: async () => useCanvasStore.getState().projects as unknown as Item[],
  mergeData: (local, remote) => mergeById(local, remote, 'updatedAt'),
  async applyData(merged) {
    const store = useCanvasStore.getState();
    const current = store.projects;
    const next = mergeById<CanvasProject>(current, merged, 'updatedAt');
    store.replaceProjects(next);
    const before = new Map(current.map((p) => [p.id, p]));
    announceReplacedProjects(next.filter((p) => before.has(p.id) && before.get(p.id) !== p).map((p) => p.id));
    return next as unknown as Item[];
  },
};

const assetsDomain: SyncDomain = {
  key: 'assets',
  listField: 'assets',
  mergeField: 'updatedAt',
  loadFailed: () => useAssetStore.getState().loadFailed,
  localData: async () => useAssetStore.getState().assets as unknown as Item[],
  mergeData: (local, remote) => mergeById(local, remote, 'updatedAt'),
  async applyData(merged) {
    const relinked = await Promise.all((merged as unknown as AssetItem[]).map((asset) => relinkAssetUrls(asset)));
    // Read after the relinking: nothing may change the list between this read and the write.
    const next = mergeById<AssetItem>(useAssetStore.getState().assets, relinked, 'updatedAt');
    useAssetStore.getState().replaceAssets(next);
    return next as unknown as Item[];
  },
};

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
