import { create } from 'zustand';

import { bindPersistence, type PersistHandle } from '../../canvas-model/persist/bindPersistence';
import { persistKey, type EnvelopeStorage } from '../../canvas-model/persist/envelope';
import { createLocalEnvelopeStorage } from '../../canvas-model/persist/localEnvelopeStorage';
import { builtInPromptSources, isBuiltInSourceId, normalizePromptSource } from './promptSources';
import type { PromptSource, PromptSourceSchedule } from './types';

export const promptSourceStoreKey = persistKey('prompt_source_store_v2');

export const defaultPromptSchedule: PromptSourceSchedule = { intervalMinutes: 30, lastFetchedAt: '' };

export interface PromptSourcePersisted {
  sources: PromptSource[];
  schedule: PromptSourceSchedule;
}

export interface PromptSourceStoreState extends PromptSourcePersisted {
  addSource(): PromptSource;
  saveSource(source: PromptSource): void;
  removeSource(id: string): void;
  toggleSource(id: string, enabled: boolean): void;
  updateSchedule<K extends keyof PromptSourceSchedule>(key: K, value: PromptSourceSchedule[K]): void;
}

const isRecord = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);

/**
 * Stored state over the defaults: the built-ins always come from the shipped list and keep only
 * their stored `enabled`; user entries follow in stored order; stale built-in ids are dropped.
 */
export function mergeStoredPromptSources(stored: unknown): PromptSourcePersisted {
  const state = isRecord(stored) ? stored : {};
  const list = Array.isArray(state.sources) ? state.sources.filter(isRecord) : [];
  const builtIns = builtInPromptSources.map((source) => {
    const saved = list.find((entry) => entry.id === source.id);
    return { ...source, enabled: typeof saved?.enabled === 'boolean' ? saved.enabled : source.enabled };
  });
  const users = list.filter((entry) => entry.builtIn !== true).map(normalizePromptSource);
  // A user entry may not take a built-in id: it would shadow the shipped source.
  const kept = users.filter((source) => !isBuiltInSourceId(source.id));
  const schedule = { ...defaultPromptSchedule };
  if (isRecord(state.schedule)) {
    const { intervalMinutes, lastFetchedAt } = state.schedule;
    if (typeof intervalMinutes === 'number' && Number.isFinite(intervalMinutes)) schedule.intervalMinutes = intervalMinutes;
    if (typeof lastFetchedAt === 'string') schedule.lastFetchedAt = lastFetchedAt;
  }
  return { sources: [...builtIns, ...kept], schedule };
}

export function createPromptSourceStore(storage: EnvelopeStorage<PromptSourcePersisted>) {
  const initial = mergeStoredPromptSources(undefined);
  const useStore = create<PromptSourceStoreState>()((set, get) => ({
    ...initial,
    addSource: () => normalizePromptSource({ id: '' }),
    saveSource(source) {
      const { sources } = get();
      const index = sources.findIndex((s) => s.id === source.id);
      if (index >= 0) {
        if (sources[index].builtIn) return;
        const next = sources.slice();
        next[index] = normalizePromptSource(source);
        set({ sources: next });
        return;
      }
      const added = normalizePromptSource(source);
      if (isBuiltInSourceId(added.id)) return;
      set({ sources: [...sources, added] });
    },
    removeSource(id) {
      const { sources } = get();
      if (!sources.some((s) => s.id === id && !s.builtIn)) return;
      set({ sources: sources.filter((s) => s.id !== id || s.builtIn) });
    },
    toggleSource(id, enabled) {
      const { sources } = get();
      if (!sources.some((s) => s.id === id && s.enabled !== enabled)) return;
      set({ sources: sources.map((s) => (s.id === id ? { ...s, enabled } : s)) });
    },
    updateSchedule(key, value) {
      set((s) => ({ schedule: { ...s.schedule, [key]: value } }));
    },
  }));

  const persistence: PersistHandle = bindPersistence(useStore, {
    key: promptSourceStoreKey,
    storage,
    partialize: (s) => ({ sources: s.sources, schedule: s.schedule }),
    keepStoredValueOnFailure: false,
    afterMerge: () => {
      const { sources, schedule } = useStore.getState();
      useStore.setState(mergeStoredPromptSources({ sources, schedule }));
    },
  });
  return Object.assign(useStore, { persistence });
}

/** Restored synchronously from localStorage when this module is evaluated. */
export const usePromptSourceStore = createPromptSourceStore(createLocalEnvelopeStorage());
