import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { MemoryStorage } from '../../test-setup/memoryStorage';
import { createSidePanelStore, readSidePanelOpen, readSidePanelWidth, sidePanelOpenKey, sidePanelWidthKey } from './sidePanelStore';

const withValues = (values: Record<string, string>) => {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(values)) storage.setItem(k, v);
  return storage;
};

describe('side panel store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['1000', 480],
    ['abc', 280],
    ['0', 280],
    [undefined, 280],
    ['100', 220],
    ['-5', 220],
    ['333', 333],
  ])('a stored width of %s opens the panel %i px wide', (stored, width) => {
    const storage = withValues(stored === undefined ? {} : { [sidePanelWidthKey]: stored });
    expect(readSidePanelWidth(() => storage)).toBe(width);
    expect(createSidePanelStore(() => storage).getState().width).toBe(width);
  });

  it.each([
    ['1', true],
    ['true', true],
    ['', true],
    [undefined, true],
    ['0', false],
  ])('a stored open flag of %s opens the panel: %s', (stored, open) => {
    const storage = withValues(stored === undefined ? {} : { [sidePanelOpenKey]: stored });
    expect(readSidePanelOpen(() => storage)).toBe(open);
    const s = createSidePanelStore(() => storage).getState();
    expect([s.panelOpen, s.panelMounted]).toEqual([open, open]);
  });

  it('writes the width only when a drag ends, clamped', () => {
    const storage = withValues({ [sidePanelWidthKey]: '1000' });
    const store = createSidePanelStore(() => storage);
    store.getState().setWidth(300);
    store.getState().setWidth(900);
    expect(store.getState().width).toBe(480);
    expect(storage.getItem(sidePanelWidthKey)).toBe('1000');
    store.getState().setWidth(250);
    store.getState().commitWidth();
    expect(storage.getItem(sidePanelWidthKey)).toBe('250');
  });

  it('closes at once, unmounts 500 ms later and stores the flag each way', () => {
    const storage = new MemoryStorage();
    const store = createSidePanelStore(() => storage);
    store.getState().togglePanel();
    expect(store.getState()).toMatchObject({ panelOpen: false, panelClosing: true, panelMounted: true });
    expect(storage.getItem(sidePanelOpenKey)).toBe('0');
    vi.advanceTimersByTime(499);
    expect(store.getState().panelMounted).toBe(true);
    vi.advanceTimersByTime(1);
    expect(store.getState()).toMatchObject({ panelOpen: false, panelClosing: false, panelMounted: false });
    store.getState().closePanel();
    expect(store.getState().panelClosing).toBe(false);
    store.getState().togglePanel();
    expect(store.getState()).toMatchObject({ panelOpen: true, panelClosing: false, panelMounted: true });
    expect(storage.getItem(sidePanelOpenKey)).toBe('1');
  });

  it('toggling twice within 500 ms leaves the panel open and mounted', () => {
    const storage = new MemoryStorage();
    const store = createSidePanelStore(() => storage);
    store.getState().togglePanel();
    vi.advanceTimersByTime(200);
    store.getState().togglePanel();
    vi.advanceTimersByTime(1000);
    expect(store.getState()).toMatchObject({ panelOpen: true, panelMounted: true, panelClosing: false });
    expect(storage.getItem(sidePanelOpenKey)).toBe('1');
  });

  it('a refused write keeps the state for the run', () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    const store = createSidePanelStore(() => storage);
    store.getState().closePanel();
    expect(store.getState().panelOpen).toBe(false);
    expect(storage.getItem(sidePanelOpenKey)).toBeNull();
  });
});
