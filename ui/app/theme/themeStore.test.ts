import { describe, expect, it, vi } from 'vitest';

import { canvasPalette, currentCanvasColors } from '../../canvas/palette';
import { createLocalEnvelopeStorage } from '../../canvas-model/persist/localEnvelopeStorage';
import { MemoryStorage } from '../../test-setup/memoryStorage';
import { createThemeStore, themeStoreKey, useThemeStore } from './themeStore';

function themeStoreOver(text: string | null) {
  const local = new MemoryStorage();
  if (text !== null) local.setItem(themeStoreKey, text);
  const store = createThemeStore(createLocalEnvelopeStorage(() => local));
  return { store, stored: () => local.getItem(themeStoreKey) };
}

describe('ThemeStore', () => {
  it.each([
    [null, 'dark'],
    ['{"state":{"theme":"light"},"version":0}', 'light'],
    ['{"state":{"theme":"light"},"version":1}', 'dark'],
    ['{"state":{"theme":"blue"},"version":0}', 'dark'],
    ['garbage', 'dark'],
  ])('restores %s synchronously as %s and writes nothing on load', (text, theme) => {
    const { store, stored } = themeStoreOver(text);
    expect(store.getState().theme).toBe(theme);
    expect(stored()).toBe(text);
  });

  it.each([['garbage'], ['{"state":{"theme":"light"},"version":1}']])('writes its next change over unreadable %s', (text) => {
    const { store, stored } = themeStoreOver(text);
    store.getState().setTheme('light');
    expect(stored()).toBe('{"state":{"theme":"light"},"version":0}');
  });

  it('stores nothing when the theme is already in use', () => {
    const { store, stored } = themeStoreOver('{"state":{"theme":"light"},"version":0}');
    const before = stored();
    store.getState().setTheme('light');
    expect(stored()).toBe(before);
  });
});

describe('canvas palette', () => {
  it('follows the theme store', () => {
    vi.stubGlobal('localStorage', new MemoryStorage());
    useThemeStore.getState().setTheme('light');
    expect(currentCanvasColors()).toBe(canvasPalette.light);
    useThemeStore.getState().setTheme('dark');
    expect(currentCanvasColors().canvas.background).toBe(canvasPalette.dark.canvas.background);
    expect(canvasPalette.light.canvas.background).not.toBe(canvasPalette.dark.canvas.background);
    vi.unstubAllGlobals();
  });
});
