// Ecommerce Studio's projects for the whole run, loaded with the page's chunk.
import { useStore } from 'zustand';

import { registerE2EHook } from '../../app/e2eHooks';
import { velmoraCanvasStores } from '../../canvas-model/db/velmoraCanvasDb';
import { createProjectStorage, projectWriteMaxWaitMs, type ProjectStorage, type ProjectStorageOptions } from '../shared/projectStorage';
import { createProjectStore, type ProjectStoreState } from '../shared/projectStore';
import { newEcommerceProject, withItem, type CreativeItem, type EcommerceProject } from './ecommerceModel';
import { restoreEcommerceProject } from './ecommerceRestore';

export const ecommerceSaveDelayMs = 500;
export const ecommerceLoadFailedText = '无法读取电商创作项目。已保存的项目保持不变，本次修改只保留到应用关闭。';
export const batchRunKey = 'batch';

const touch = (p: EcommerceProject): EcommerceProject => ({ ...p, updatedAt: new Date().toISOString() });

export function createEcommerceStorage(open?: ProjectStorageOptions['open']): ProjectStorage<EcommerceProject> {
  return createProjectStorage<EcommerceProject>({
    open,
    storeName: velmoraCanvasStores.ecommerceProjects,
    delayMs: ecommerceSaveDelayMs,
    maxWaitMs: projectWriteMaxWaitMs,
  });
}

export function createEcommerceStore(storage: ProjectStorage<EcommerceProject> = createEcommerceStorage()) {
  const base = createProjectStore<EcommerceProject>({
    storage,
    restore: restoreEcommerceProject,
    create: newEcommerceProject,
    touch,
    cleanupName: 'ecommerceStudio',
  });
  return {
    ...base,
    /** A change to one creative of one project, shown or not. */
    patchCreativeItem(projectId: string, itemId: string, patch: Partial<CreativeItem>): void {
      base.patchProject(projectId, (p) => withItem(p, itemId, (i) => ({ ...i, ...patch })));
    },
    editItem(itemId: string, patch: Partial<CreativeItem>): void {
      base.edit((p) => withItem(p, itemId, (i) => ({ ...i, ...patch })));
    },
  };
}

export type EcommerceStore = ReturnType<typeof createEcommerceStore>;

export const ecommerceStore = createEcommerceStore();
void ecommerceStore.ensureLoaded();
registerE2EHook('ecommerceStore', ecommerceStore);

export function useEcommerceState<U>(select: (s: ProjectStoreState<EcommerceProject>) => U): U {
  return useStore(ecommerceStore.store, select);
}
