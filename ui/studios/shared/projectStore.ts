// The module-level state of a studio page: the stored list, the working copy, the running
// generations. It outlives the page, so a result that arrives later still lands and is saved.
import { createStore, type StoreApi } from 'zustand/vanilla';

import { registerCleanupSource, type CleanupSourceName } from '../../canvas-model/media/blobCleanup';
import { flushWhenPageHides } from '../../canvas-model/persist/coalescingStorage';
import type { ProjectStorage } from './projectStorage';

export type ProjectLoadStatus = 'loading' | 'ready' | 'failed';

export interface StudioProject {
  id: string;
}

export interface ProjectStoreState<T extends StudioProject> {
  status: ProjectLoadStatus;
  /** The list as stored (or as it will be at the next write). */
  projects: T[];
  /** The working copy shown; after loading there always is one. */
  current: T | null;
  saving: boolean;
  /** What each running generation holds, by `runKey`; its media stay alive meanwhile. */
  running: Record<string, unknown>;
}

export interface ProjectStoreOptions<T extends StudioProject> {
  storage: ProjectStorage<T>;
  /** Rebuilds a stored record for this run (fresh URLs, no stale "generating"); null drops it. */
  restore(record: unknown): Promise<T | null>;
  create(n: number): T;
  /** The project with its updated time set to now. */
  touch(project: T): T;
  cleanupName: CleanupSourceName;
}

/** Replaces the project of the same id in place, else puts it first. */
export function upsertProject<T extends StudioProject>(list: readonly T[], project: T): T[] {
  const at = list.findIndex((p) => p.id === project.id);
  if (at < 0) return [project, ...list];
  const next = list.slice();
  next[at] = project;
  return next;
}

export const runKey = (projectId: string, targetId: string) => `${projectId}/${targetId}`;

export function createProjectStore<T extends StudioProject>({ storage, restore, create, touch, cleanupName }: ProjectStoreOptions<T>) {
  const store: StoreApi<ProjectStoreState<T>> = createStore<ProjectStoreState<T>>()(() => ({
    status: 'loading',
    projects: [],
    current: null,
    saving: false,
    running: {},
  }));
  let loading: Promise<void> | null = null;

  const ready = () => store.getState().status === 'ready';

  /** Makes the list (with the working copy in it) the page's and hands it to the writer. */
  function commit(projects: T[], current: T | null, mode: 'later' | 'now' | 'memory'): Promise<void> {
    const list = current ? upsertProject(projects, current) : projects;
    store.setState({ projects: list, current });
    // Until a load has succeeded, nothing is written: the stored value stays as it is.
    if (!ready() || mode === 'memory') return Promise.resolve();
    if (mode === 'now') return storage.writeNow(list);
    storage.schedule(list);
    return Promise.resolve();
  }

  async function readAll(): Promise<T[]> {
    const records = await storage.read();
    const restored: Array<T | null> = await Promise.all(records.map((r) => restore(r)));
    return restored.filter((p): p is T => p !== null);
  }

  async function load(): Promise<void> {
    let loaded: T[];
    try {
      loaded = await readAll();
    } catch (error) {
      console.error('studio projects could not be read', error);
      const { current } = store.getState();
      store.setState({ status: 'failed', current: current ?? create(1) });
      return;
    }
    // Projects edited in memory after a failed load come first, so a retry loses none of them.
    const inMemory = store.getState().projects.filter((p) => !loaded.some((l) => l.id === p.id));
    const projects = [...inMemory, ...loaded];
    const current = projects[0] ?? create(1);
    store.setState({ status: 'ready', projects, current });
    // Armed once, so the project shown first is stored shortly even without an edit.
    void commit(projects, current, 'later');
  }

  const api = {
    store,
    storage,
    /** Loads once per run; later calls wait for the same load. */
    ensureLoaded(): Promise<void> {
      loading ??= load();
      return loading;
    },
    /** After a failed load: reads again, keeping what was edited meanwhile. */
    retry(): Promise<void> {
      if (store.getState().status !== 'failed') return loading ?? api.ensureLoaded();
      store.setState({ status: 'loading' });
      loading = load();
      return loading;
    },
    /** An edit of the working copy through the page. */
    edit(change: (project: T) => T): void {
      const { current, projects } = store.getState();
      if (!current) return;
      void commit(projects, touch(change(current)), ready() ? 'later' : 'memory');
    },
    /**
     * A change addressed to one project, shown or not (a generation's status or result): it
     * lands there and is saved there. A project no longer held is left alone.
     */
    patchProject(projectId: string, change: (project: T) => T): void {
      const { current, projects } = store.getState();
      if (current?.id === projectId) return void commit(projects, touch(change(current)), 'later');
      const held = projects.find((p) => p.id === projectId);
      if (!held) return;
      void commit(upsertProject(projects, touch(change(held))), current, 'later');
    },
    projectById(projectId: string): T | undefined {
      const { current, projects } = store.getState();
      return current?.id === projectId ? current : projects.find((p) => p.id === projectId);
    },
    /** Shows another project; the edits of the one left are written first. */
    select(projectId: string): void {
      const { current, projects } = store.getState();
      if (current?.id === projectId) return;
      const next = projects.find((p) => p.id === projectId);
      if (!next) return;
      void storage.flush();
      void commit(projects, next, 'later');
    },
    /** A new project first in the list, shown, and written at once. */
    createNew(): Promise<void> {
      const { current, projects } = store.getState();
      const list = current ? upsertProject(projects, current) : projects;
      const project = create(list.length + 1);
      return commit(list, project, 'now');
    },
    /** Removes the shown project; the first remaining one (or a new project 1) is shown. */
    deleteCurrent(): Promise<void> {
      const { current, projects } = store.getState();
      if (!current) return Promise.resolve();
      const remaining = projects.filter((p) => p.id !== current.id);
      const next = remaining[0];
      if (next) return commit(remaining, next, 'now');
      // The remaining (empty) list is written at once; the new project 1 then as any change.
      store.setState({ projects: [], current: create(1) });
      if (!ready()) return Promise.resolve();
      return storage.writeNow([]).then(() => {
        const after = store.getState();
        void commit(after.projects, after.current, 'later');
      });
    },
    /** The save button: the shown project is written now. */
    async saveNow(): Promise<void> {
      const { current, projects } = store.getState();
      store.setState({ saving: true });
      try {
        await commit(projects, current, 'now');
      } finally {
        store.setState({ saving: false });
      }
    },
    flush: () => storage.flush(),
    startRun(key: string, holds: unknown): void {
      store.setState((s) => ({ running: { ...s.running, [key]: holds } }));
    },
    endRun(key: string): void {
      store.setState((s) => {
        const { [key]: _ended, ...rest } = s.running;
        return { running: rest };
      });
    },
  };

  registerCleanupSource(cleanupName, {
    status: () => store.getState().status,
    roots: () => {
      const { projects, current, running } = store.getState();
      return [projects, current, Object.values(running)];
    },
  });
  flushWhenPageHides(storage.flush);
  return api;
}

export type ProjectStoreApi<T extends StudioProject> = ReturnType<typeof createProjectStore<T>>;
