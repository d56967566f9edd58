// The manager's state, kept outside its lazily loaded dialog: it lives as long as the canvas
// page, across openings of the dialog.
import { create } from 'zustand';

import type { PluginRegistryEntry } from './registry';

export interface PluginManagerUi {
  open: boolean;
  /** Opened at least once while this page lives. */
  loaded: boolean;
  registry: PluginRegistryEntry[];
  registryLoading: boolean;
  registryError: string;
  address: string;
  installing: boolean;
  busyId: string | null;
  set(patch: Partial<Omit<PluginManagerUi, 'set' | 'reset'>>): void;
  reset(): void;
}

const initial = { open: false, loaded: false, registry: [] as PluginRegistryEntry[], registryLoading: false, registryError: '', address: '', installing: false, busyId: null as string | null };

export const usePluginManagerUi = create<PluginManagerUi>()((set) => ({
  ...initial,
  set: (patch) => set(patch),
  reset: () => set(initial),
}));
