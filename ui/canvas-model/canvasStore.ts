import { create } from 'zustand';

import { t } from '../app/i18n';
import { randomId } from './ids';
import { appStateStorage } from './persist/appStateStorage';
import { bindPersistence, type PersistHandle } from './persist/bindPersistence';
import { createCoalescingStorage, flushWhenPageHides, type CoalescingStorage } from './persist/coalescingStorage';
import { persistKey, type EnvelopeStorage } from './persist/envelope';
import { isRecord, repairStoredProjects } from './projectRecords';
import type { CanvasProject } from './types';

export const canvasStoreKey = persistKey('canvas_store');
export const canvasWriteDelayMs = 400;
/** A burst of typing still reaches the disk about once a second. */
export const canvasWriteMaxWaitMs = 1000;

export interface CanvasPersisted {
  projects: CanvasProject[];
}

export interface CanvasStoreState {
  hydrated: boolean;
  loadFailed: boolean;
  projects: CanvasProject[];
  createProject(title?: string): string;
  importProject(data: Partial<CanvasProject>): string;
  openProject(id: string): CanvasProject | undefined;
  renameProject(id: string, title: string): void;
  deleteProjects(ids: readonly string[]): void;
  replaceProjects(projects: CanvasProject[]): void;
  /** `touch` false keeps the project's updated time: writing back what opening rebuilt is no edit. */
  updateProject(id: string, patch: Partial<CanvasProject>, options?: { touch?: boolean }): void;
}

const now = () => new Date().toISOString();
const defaultViewport = () => ({ x: 0, y: 0, k: 1 });

let writeHolds = 0;

/**
 * Holds the store's delayed write (for the length of a node drag), so that serialising every
 * project never lands in the middle of one. Returns the release; releasing twice is harmless.
 */
export function holdProjectWrites(): () => void {
  writeHolds += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    writeHolds -= 1;
  };
}

/** The project store's adapter: skips writes whose project list is the one last written. */
export function createCanvasStoreStorage(base = appStateStorage): CoalescingStorage<CanvasPersisted> {
  return createCoalescingStorage<CanvasPersisted>({
    base,
    delayMs: canvasWriteDelayMs,
    maxWaitMs: canvasWriteMaxWaitMs,
    unchanged: (last, next) => last.projects === next.projects,
    holdWhile: () => writeHolds > 0,
  });
}

/** A stored state with a project list; anything else is unreadable as a whole (a failed load, the stored text kept). */
const hasProjectList = (state: unknown): boolean => isRecord(state) && Array.isArray(state.projects);

/**
 * The loaded list as the pages can show it: projects that are not records are dropped, and what
 * a project holds that the list or the canvas cannot show is repaired. The repaired list is
 * written back like any change; a clean list is kept as it is and writes nothing.
 */
function repairLoadedProjects(projects: readonly unknown[]): CanvasProject[] {
  const repair = repairStoredProjects(projects, t('canvas.project.untitled'));
  if (repair.faults.length) console.warn('stored canvases repaired on load', repair.faults);
  return repair.projects;
}

export function createCanvasStore(storage: EnvelopeStorage<CanvasPersisted>) {
  const useStore = create<CanvasStoreState>()((set, get) => ({
    hydrated: false,
    loadFailed: false,
    projects: [],
    createProject(title = t('canvas.project.untitled')) {
      const time = now();
      const project: CanvasProject = {
        id: randomId(),
        title,
        createdAt: time,
        updatedAt: time,
        nodes: [],
        connections: [],
        chatSessions: [],
        activeChatId: null,
        backgroundMode: 'lines',
        showImageInfo: false,
        viewport: defaultViewport(),
      };
      set((s) => ({ projects: [project, ...s.projects] }));
      return project.id;
    },
    importProject(data) {
      const project: CanvasProject = {
        id: randomId(),
        title: data.title || t('canvas.project.imported'),
        createdAt: data.createdAt || now(),
        updatedAt: now(),
        nodes: data.nodes ?? [],
        connections: data.connections ?? [],
        chatSessions: data.chatSessions ?? [],
        activeChatId: data.activeChatId ?? null,
        backgroundMode: data.backgroundMode ?? 'lines',
        showImageInfo: data.showImageInfo ?? false,
        viewport: data.viewport ?? defaultViewport(),
      };
      set((s) => ({ projects: [project, ...s.projects] }));
      return project.id;
    },
    openProject(id) {
      return get().projects.find((p) => p.id === id);
    },
    renameProject(id, title) {
      if (!get().projects.some((p) => p.id === id)) return;
      const trimmed = title.trim();
      set((s) => ({
        projects: s.projects.map((p) => (p.id === id ? { ...p, title: trimmed || p.title, updatedAt: now() } : p)),
      }));
    },
    deleteProjects(ids) {
      const drop = new Set(ids);
      if (!get().projects.some((p) => drop.has(p.id))) return;
      set((s) => ({ projects: s.projects.filter((p) => !drop.has(p.id)) }));
    },
    replaceProjects(projects) {
      set({ projects: [...projects] });
    },
    updateProject(id, patch, options) {
      if (!get().projects.some((p) => p.id === id)) return;
      const touch = options?.touch ?? true;
      set((s) => ({
        projects: s.projects.map((p) => (p.id === id ? { ...p, ...patch, id: p.id, updatedAt: touch ? now() : p.updatedAt } : p)),
      }));
    },
  }));

  const persistence: PersistHandle = bindPersistence(useStore, {
    key: canvasStoreKey,
    storage,
    partialize: (s) => ({ projects: s.projects }),
    keepStoredValueOnFailure: true,
    accept: hasProjectList,
    afterMerge: () => {
      const { projects } = useStore.getState();
      const repaired = repairLoadedProjects(projects);
      if (repaired !== projects) useStore.setState({ projects: repaired });
    },
    onLoadEnd: (loaded) => useStore.setState({ hydrated: true, loadFailed: !loaded }),
  });

  return Object.assign(useStore, { persistence });
}

export const canvasStoreStorage = createCanvasStoreStorage();
export const useCanvasStore = createCanvasStore(canvasStoreStorage);
flushWhenPageHides(canvasStoreStorage.flush);
