// The side panel's open state and width: two plain values in localStorage, written through the
// stores' write gate, so a refused write is reported like any other store's.
import { create } from 'zustand';

import type { EnvelopeStorage } from '../../canvas-model/persist/envelope';
import { bindPersistence } from '../../canvas-model/persist/bindPersistence';
import { noteSaveFailure, noteSaveSuccess } from '../../canvas-model/persist/saveNotice';

export const sidePanelMinWidth = 220;
export const sidePanelMaxWidth = 480;
export const sidePanelDefaultWidth = 280;
export const sidePanelCloseMs = 500;
export const sidePanelWidthKey = 'canvas-side-panel-width';
export const sidePanelOpenKey = 'canvas-side-panel-open';

type StorageSource = () => Storage | undefined;
const pageStorage: StorageSource = () => globalThis.localStorage;

function readRaw(storage: StorageSource, key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export const clampSidePanelWidth = (px: number) => Math.min(sidePanelMaxWidth, Math.max(sidePanelMinWidth, px));

/** The stored width; missing, zero or not a number gives the default. */
export function readSidePanelWidth(storage: StorageSource = pageStorage): number {
  const value = Number(readRaw(storage, sidePanelWidthKey) ?? '');
  if (!Number.isFinite(value) || value === 0) return sidePanelDefaultWidth;
  return clampSidePanelWidth(value);
}

/** Open unless the stored flag is exactly "0". */
export function readSidePanelOpen(storage: StorageSource = pageStorage): boolean {
  return readRaw(storage, sidePanelOpenKey) !== '0';
}

interface Persisted {
  /** The width as last committed by a finished drag: the one value written for it. */
  savedWidth: number;
  panelOpen: boolean;
}

export interface SidePanelState extends Persisted {
  width: number;
  panelMounted: boolean;
  panelClosing: boolean;
  setWidth(px: number): void;
  /** Writes the current width (the end of a resize drag). */
  commitWidth(): void;
  openPanel(): void;
  closePanel(): void;
  togglePanel(): void;
}

/** The two values, each written only when it differs from what the storage holds. */
function sidePanelStorage(storage: StorageSource): EnvelopeStorage<Persisted> {
  const write = (key: string, text: string) => {
    try {
      const target = storage();
      if (!target) throw new Error('localStorage is not available');
      if (target.getItem(key) !== text) target.setItem(key, text);
      noteSaveSuccess(key);
    } catch (error) {
      noteSaveFailure(key, error);
    }
  };
  return {
    getItem: () => ({ state: { savedWidth: readSidePanelWidth(storage), panelOpen: readSidePanelOpen(storage) }, version: 0 }),
    setItem(_key, { state }) {
      // A width never committed stays unwritten, so a stored out-of-range value is kept as it is.
      if (state.savedWidth !== readSidePanelWidth(storage)) write(sidePanelWidthKey, String(state.savedWidth));
      write(sidePanelOpenKey, state.panelOpen ? '1' : '0');
    },
    removeItem() {
      storage()?.removeItem(sidePanelWidthKey);
      storage()?.removeItem(sidePanelOpenKey);
    },
  };
}

export function createSidePanelStore(storage: StorageSource = pageStorage) {
  let unmountTimer: ReturnType<typeof setTimeout> | undefined;
  const useStore = create<SidePanelState>()((set, get) => ({
    width: readSidePanelWidth(storage),
    savedWidth: readSidePanelWidth(storage),
    panelOpen: readSidePanelOpen(storage),
    panelMounted: readSidePanelOpen(storage),
    panelClosing: false,
    setWidth: (px) => set({ width: clampSidePanelWidth(px) }),
    commitWidth: () => set({ savedWidth: get().width }),
    openPanel: () => set({ panelOpen: true, panelMounted: true, panelClosing: false }),
    closePanel() {
      const { panelMounted, panelClosing } = get();
      if (!panelMounted || panelClosing) return;
      set({ panelOpen: false, panelClosing: true });
      clearTimeout(unmountTimer);
      unmountTimer = setTimeout(() => {
        if (get().panelClosing) set({ panelMounted: false, panelClosing: false });
      }, sidePanelCloseMs);
    },
    togglePanel: () => (get().panelOpen ? get().closePanel() : get().openPanel()),
  }));
  const persistence = bindPersistence(useStore, {
    key: sidePanelOpenKey,
    storage: sidePanelStorage(storage),
    partialize: (s): Persisted => ({ savedWidth: s.savedWidth, panelOpen: s.panelOpen }),
    keepStoredValueOnFailure: false,
    afterMerge: () => useStore.setState((s) => ({ width: s.savedWidth, panelMounted: s.panelOpen })),
  });
  return Object.assign(useStore, { persistence });
}

/** The page's one side panel state; the top bar's toggle reads `panelOpen` and calls `togglePanel`. */
export const SidePanelStore = createSidePanelStore();
export const useSidePanelStore = SidePanelStore;
