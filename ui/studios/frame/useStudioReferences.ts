// A studio's reference list: added to from files, the clipboard and copies; moved and removed;
// rooted for the clean-up while the page shows it.
import { useCallback, useEffect, useRef, useState } from 'react';

import type { StudioReference } from '../../canvas-model/generationLogs';
import { readClipboardImages } from './clipboardImages';
import { freePlaces, isImageFile, moveReference, numberedName, storeReferences } from './references';
import type { StudioCleanupSource } from './studioCleanup';

export interface StudioReferenceOptions {
  cleanup: StudioCleanupSource;
  /** At most this many references (none: no limit). */
  cap?: number;
  notices: { success(text: string): void; error(text: string): void; warning(text: string): void };
  texts: { clipboardEmpty: string; clipboardAdded(count: number): string; unsupportedFiles?: string };
}

export function useStudioReferences({ cleanup, cap, notices, texts }: StudioReferenceOptions) {
  const [references, setReferencesState] = useState<StudioReference[]>([]);
  const current = useRef<StudioReference[]>([]);
  const setReferences = useCallback(
    (next: StudioReference[] | ((list: StudioReference[]) => StudioReference[])) => {
      const value = typeof next === 'function' ? next(current.current) : next;
      const capped = cap === undefined ? value : value.slice(0, cap);
      current.current = capped;
      cleanup.setStrip(capped);
      setReferencesState(capped);
    },
    [cap, cleanup],
  );
  useEffect(() => () => cleanup.setStrip(null), [cleanup]);

  const append = (added: StudioReference[]) => setReferences((list) => [...list, ...added]);

  /** Chosen or dropped files: the images are stored, all or none; the free places are counted as they arrive. */
  const addFiles = async (files: readonly File[]) => {
    const images = files.filter(isImageFile);
    if (images.length < files.length && texts.unsupportedFiles) notices.warning(texts.unsupportedFiles);
    const taken = images.slice(0, freePlaces(current.current.length, cap));
    if (taken.length === 0) return;
    try {
      append(await storeReferences(taken.map((file) => ({ source: file, name: file.name }))));
    } catch (error) {
      console.error('the chosen images could not be stored', error);
    }
  };

  const addFromClipboard = async () => {
    let blobs: Blob[];
    try {
      blobs = await readClipboardImages();
    } catch {
      notices.error(texts.clipboardEmpty);
      return;
    }
    if (blobs.length === 0) {
      notices.error(texts.clipboardEmpty);
      return;
    }
    const taken = blobs.slice(0, freePlaces(current.current.length, cap));
    try {
      append(await storeReferences(taken.map((blob, i) => ({ source: blob, name: numberedName('clipboard', i + 1) }))));
      notices.success(texts.clipboardAdded(taken.length));
    } catch (error) {
      console.error('the clipboard images could not be stored', error);
    }
  };

  return {
    references,
    /** The list as it is now, for a run started in the same turn. */
    currentReferences: () => current.current,
    setReferences,
    append,
    addFiles,
    addFromClipboard,
    move: (index: number, delta: -1 | 1) => setReferences((list) => moveReference(list, index, delta)),
    remove: (index: number) => setReferences((list) => list.filter((_, i) => i !== index)),
  };
}
