// Which quick tools the image-node toolbar shows, and whether with labels: one choice for the
// whole application, kept in localStorage.
import { optionalImageTools } from './imageTools';

export const fixedQuickTools = ['info', 'delete', 'saveAsset', 'download'] as const;
export const canonicalQuickToolIds: readonly string[] = [...fixedQuickTools, ...optionalImageTools.map((t) => t.id)];
export const defaultQuickToolIds: readonly string[] = [...fixedQuickTools, ...optionalImageTools.filter((t) => t.defaultVisible).map((t) => t.id)];
export const quickToolsStorageKey = 'canvas-image-quick-tools-v8';

export interface QuickToolsPrefs {
  ids: string[];
  showLabels: boolean;
}

export const defaultQuickToolsPrefs = (): QuickToolsPrefs => ({ ids: [...defaultQuickToolIds], showLabels: false });

/** The canonical ids that occur in the list: unknown ids and repeats vanish, the order is fixed. */
export function normalizeQuickToolIds(ids: readonly unknown[]): string[] {
  const wanted = new Set(ids);
  return canonicalQuickToolIds.filter((id) => wanted.has(id));
}

/** A parsed stored value; a bare array is the earlier form (ids only). */
export function parseQuickToolsPrefs(value: unknown): QuickToolsPrefs {
  if (Array.isArray(value)) return { ids: normalizeQuickToolIds(value), showLabels: false };
  if (typeof value !== 'object' || value === null) return defaultQuickToolsPrefs();
  const v = value as { ids?: unknown; showLabels?: unknown };
  return { ids: Array.isArray(v.ids) ? normalizeQuickToolIds(v.ids) : [...defaultQuickToolIds], showLabels: v.showLabels === true };
}

export function loadQuickToolsPrefs(storage: Storage = localStorage): QuickToolsPrefs {
  let raw: string | null;
  try {
    raw = storage.getItem(quickToolsStorageKey);
  } catch {
    return defaultQuickToolsPrefs();
  }
  if (!raw) return defaultQuickToolsPrefs();
  try {
    return parseQuickToolsPrefs(JSON.parse(raw));
  } catch {
    // Unreadable: dropped silently, the defaults serve.
    storage.removeItem(quickToolsStorageKey);
    return defaultQuickToolsPrefs();
  }
}

export function saveQuickToolsPrefs(prefs: QuickToolsPrefs, storage: Storage = localStorage) {
  try {
    storage.setItem(quickToolsStorageKey, JSON.stringify({ ids: prefs.ids, showLabels: prefs.showLabels }));
  } catch {
    // A full or refused store keeps the choice for this run only.
  }
}
