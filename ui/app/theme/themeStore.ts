import { create } from 'zustand';

import { bindPersistence } from '../../canvas-model/persist/bindPersistence';
import { persistKey, type EnvelopeStorage } from '../../canvas-model/persist/envelope';
import { createLocalEnvelopeStorage } from '../../canvas-model/persist/localEnvelopeStorage';

export type Theme = 'dark' | 'light';

export const themeStoreKey = persistKey('theme_store');

export interface ThemeStore {
  theme: Theme;
  setTheme(theme: Theme): void;
}

export function createThemeStore(storage: EnvelopeStorage<{ theme: Theme }>) {
  const useStore = create<ThemeStore>()((set, get) => ({
    theme: 'dark',
    setTheme(theme) {
      if (theme !== 'dark' && theme !== 'light') return;
      if (get().theme === theme) return;
      set({ theme });
    },
  }));
  const persistence = bindPersistence(useStore, {
    key: themeStoreKey,
    storage,
    partialize: (s) => ({ theme: s.theme }),
    keepStoredValueOnFailure: false,
    // A stored value that is neither theme counts as unreadable: keep the dark default.
    afterMerge: () => {
      const { theme } = useStore.getState();
      if (theme !== 'dark' && theme !== 'light') {
        useStore.setState({ theme: 'dark' });
        throw new Error('stored theme is not a theme');
      }
    },
  });
  return Object.assign(useStore, { persistence });
}

/** Restored synchronously from localStorage when this module is evaluated. */
export const useThemeStore = createThemeStore(createLocalEnvelopeStorage());

/** The class "dark" on the root element and its colour scheme. */
export function applyDocumentTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.classList.toggle('dark', theme === 'dark');
  root.style.colorScheme = theme;
}
