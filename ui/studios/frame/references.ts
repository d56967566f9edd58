// The studios' reference lists: the rules both pages share, kept free of React.
import { uploadImage } from '../../canvas-model/media/imageStore';
import { randomId } from '../../canvas-model/ids';
import type { StoredMedia } from '../../canvas-model/types';
import type { StudioReference } from '../../canvas-model/generationLogs';

/** A copy of the list with the element at index swapped with the one delta away; unchanged outside it. */
export function moveReference<T>(list: readonly T[], index: number, delta: number): T[] {
  const other = index + delta;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return [...list];
  const next = [...list];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** The slots with slot index merged with the patch. */
export function patchSlot<T extends object>(slots: readonly T[], index: number, patch: Partial<T>): T[] {
  return slots.map((slot, i) => (i === index ? { ...slot, ...patch } : slot));
}

export const isImageFile = (file: Blob): boolean => file.type.startsWith('image/');

/** A reference entry for an image the store has just kept. */
export function referenceFrom(stored: StoredMedia, name: string): StudioReference {
  return {
    id: randomId(),
    name,
    type: stored.mimeType,
    dataUrl: stored.url,
    ...(stored.storageKey ? { storageKey: stored.storageKey } : {}),
  };
}

export type StoreImage = (source: Blob | string) => Promise<StoredMedia>;

/**
 * Stores every source and names each; one failure adds none of them. Whatever was stored before
 * the failure is left to the clean-up, since nothing refers to it.
 */
export async function storeReferences(
  sources: readonly { source: Blob | string; name: string }[],
  store: StoreImage = (source) => uploadImage(source),
): Promise<StudioReference[]> {
  const stored = await Promise.all(sources.map(async ({ source, name }) => referenceFrom(await store(source), name)));
  return stored;
}

/** The free places of a capped list, never below 0; Infinity without a cap. */
export function freePlaces(current: number, cap: number | undefined): number {
  return cap === undefined ? Number.POSITIVE_INFINITY : Math.max(0, cap - current);
}

/** A file's name of its own kind: "clipboard-<n>.png" and "result-<n>.png" count from 1. */
export const numberedName = (prefix: string, n: number): string => `${prefix}-${n}.png`;
