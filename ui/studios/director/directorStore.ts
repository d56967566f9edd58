// Director Desk's projects for the whole run, loaded with the page's chunk.
import { useStore } from 'zustand';

import { registerE2EHook } from '../../app/e2eHooks';
import { velmoraCanvasStores } from '../../canvas-model/db/velmoraCanvasDb';
import { createProjectStorage, projectWriteMaxWaitMs, type ProjectStorage, type ProjectStorageOptions } from '../shared/projectStorage';
import { createProjectStore, type ProjectStoreState } from '../shared/projectStore';
import { newDirectorProject, newDirectorShot, withShot, type DirectorProject, type DirectorShot } from './directorModel';
import { restoreDirectorProject } from './directorRestore';

export const directorSaveDelayMs = 450;
export const directorLoadFailedText = '无法读取导演台项目。已保存的项目保持不变，本次修改只保留到应用关闭。';

const touch = (p: DirectorProject): DirectorProject => ({ ...p, updatedAt: new Date().toISOString() });

export function createDirectorStore(storage: ProjectStorage<DirectorProject> = createDirectorStorage()) {
  const base = createProjectStore<DirectorProject>({
    storage,
    restore: restoreDirectorProject,
    create: newDirectorProject,
    touch,
    cleanupName: 'directorDesk',
  });
  return {
    ...base,
    /** A change to one shot of one project, shown or not. */
    patchShot(projectId: string, shotId: string, patch: Partial<DirectorShot>): void {
      base.patchProject(projectId, (p) => withShot(p, shotId, (s) => ({ ...s, ...patch })));
    },
    editShot(shotId: string, patch: Partial<DirectorShot>): void {
      base.edit((p) => withShot(p, shotId, (s) => ({ ...s, ...patch })));
    },
    /** Appends a shot and returns its id. */
    addShot(): string {
      const shot = newDirectorShot((base.store.getState().current?.shots.length ?? 0) + 1);
      base.edit((p) => ({ ...p, shots: [...p.shots, shot] }));
      return shot.id;
    },
    removeShot(shotId: string): void {
      base.edit((p) => (p.shots.length <= 1 ? p : { ...p, shots: p.shots.filter((s) => s.id !== shotId) }));
    },
  };
}

export function createDirectorStorage(open?: ProjectStorageOptions['open']): ProjectStorage<DirectorProject> {
  return createProjectStorage<DirectorProject>({
    open,
    storeName: velmoraCanvasStores.directorProjects,
    delayMs: directorSaveDelayMs,
    maxWaitMs: projectWriteMaxWaitMs,
  });
}

export type DirectorStore = ReturnType<typeof createDirectorStore>;

export const directorStore = createDirectorStore();
void directorStore.ensureLoaded();
registerE2EHook('directorStore', directorStore);

export function useDirectorState<U>(select: (s: ProjectStoreState<DirectorProject>) => U): U {
  return useStore(directorStore.store, select);
}
