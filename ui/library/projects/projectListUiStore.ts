// What the project list shows being edited, ticked and awaiting deletion; lives with the page.
import { create } from 'zustand';

export interface ProjectListUiState {
  editingProjectId: string | null;
  editingProjectTitle: string;
  selectedProjectIds: string[];
  deleteProjectIds: string[];
  startEditingProject(id: string, title: string): void;
  setEditingProjectTitle(title: string): void;
  stopEditingProject(): void;
  toggleSelectedProjectId(id: string, ticked: boolean): void;
  setDeleteProjectIds(ids: string[]): void;
  removeSelectedProjectIds(ids: readonly string[]): void;
}

export function createProjectListUiStore() {
  return create<ProjectListUiState>()((set) => ({
    editingProjectId: null,
    editingProjectTitle: '',
    selectedProjectIds: [],
    deleteProjectIds: [],
    startEditingProject: (id, title) => set({ editingProjectId: id, editingProjectTitle: title }),
    setEditingProjectTitle: (title) => set({ editingProjectTitle: title }),
    stopEditingProject: () => set({ editingProjectId: null }),
    toggleSelectedProjectId: (id, ticked) =>
      set((s) => ({
        selectedProjectIds: ticked ? (s.selectedProjectIds.includes(id) ? s.selectedProjectIds : [...s.selectedProjectIds, id]) : s.selectedProjectIds.filter((x) => x !== id),
      })),
    setDeleteProjectIds: (ids) => set({ deleteProjectIds: [...ids] }),
    removeSelectedProjectIds: (ids) => set((s) => ({ selectedProjectIds: s.selectedProjectIds.filter((x) => !ids.includes(x)) })),
  }));
}

export type ProjectListUiStore = ReturnType<typeof createProjectListUiStore>;
