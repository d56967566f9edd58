// The installed plug-ins, newest first, kept whole under one app-state key.
import { create } from 'zustand';

import { createAppStateEnvelopeStorage } from '../../canvas-model/persist/appStateEnvelopeStorage';
import { bindPersistence, type PersistHandle } from '../../canvas-model/persist/bindPersistence';
import type { EnvelopeStorage } from '../../canvas-model/persist/envelope';
import type { PluginRecord } from './pluginTypes';

export const pluginStoreKey = 'endless-board:plugin_store';

export interface PluginStoreState {
  plugins: PluginRecord[];
  hydrated: boolean;
  upsert(record: Omit<PluginRecord, 'installedAt'> & { installedAt?: string }): void;
  setEnabled(id: string, enabled: boolean): void;
  remove(id: string): void;
}

interface PluginPersisted {
  plugins: PluginRecord[];
}

const isRecordList = (state: unknown) => !!state && typeof state === 'object' && Array.isArray((state as PluginPersisted).plugins);

export function createPluginStore(storage: EnvelopeStorage<PluginPersisted>) {
  const useStore = create<PluginStoreState>()((set) => ({
    plugins: [],
    hydrated: false,
    upsert(input) {
      const record: PluginRecord = { ...input, installedAt: input.installedAt ?? new Date().toISOString() } as PluginRecord;
      set((s) => {
        const at = s.plugins.findIndex((p) => p.id === record.id);
        if (at < 0) return { plugins: [record, ...s.plugins] };
        const plugins = [...s.plugins];
        plugins[at] = record;
        return { plugins };
      });
    },
    setEnabled(id, enabled) {
      set((s) => ({ plugins: s.plugins.map((p) => (p.id === id ? { ...p, enabled } : p)) }));
    },
    remove(id) {
      set((s) => ({ plugins: s.plugins.filter((p) => p.id !== id) }));
    },
  }));
  const persistence: PersistHandle = bindPersistence(useStore, {
    key: pluginStoreKey,
    storage,
    partialize: (s) => ({ plugins: s.plugins }),
    keepStoredValueOnFailure: true,
    accept: isRecordList,
    onLoadEnd: () => useStore.setState({ hydrated: true }),
  });
  return Object.assign(useStore, { persistence });
}

export type PluginStoreHook = ReturnType<typeof createPluginStore>;

export const usePluginStore = createPluginStore(createAppStateEnvelopeStorage<PluginPersisted>());
export const PluginStore = usePluginStore;
