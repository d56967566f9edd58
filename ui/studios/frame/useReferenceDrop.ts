// Files dragged onto a studio's reference strip: page drags (a browser) and the window's own
// drops (the desktop shell, where desktop files never reach the page as drag events).
import { useEffect, useRef, useState, type DragEvent, type RefObject } from 'react';

import { fileNameFromPath, mimeTypeFromFileName } from '../../canvas/input/fileTypes';
import { listenWindowDrops } from '../../canvas/input/shellDrop';
import { readFileByPath } from '../../shell/files';
import { logicalDropPosition, onWindowFileDrop, type PhysicalPosition, type WindowDragDropEvent } from '../../shell/windowEvents';

export interface ReferenceDropOptions {
  strip: RefObject<HTMLElement | null>;
  onFiles(files: File[]): void;
  /** A dropped file that could not be read. */
  onReadError(error: unknown): void;
}

export interface ShellDropDeps {
  subscribe: typeof onWindowFileDrop;
  toLogical(position: PhysicalPosition): Promise<PhysicalPosition>;
  readFile(path: string): Promise<Uint8Array>;
}

const realDeps: ShellDropDeps = { subscribe: onWindowFileDrop, toLogical: logicalDropPosition, readFile: readFileByPath };

export function pointInside(element: Element | null, { x, y }: PhysicalPosition): boolean {
  if (!element) return false;
  const r = element.getBoundingClientRect();
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

/** Dropped paths as files, typed from their names; a failed read fails them all. */
export async function readDroppedFiles(paths: readonly string[], readFile: ShellDropDeps['readFile']): Promise<File[]> {
  return Promise.all(
    paths.map(async (path) => {
      const name = fileNameFromPath(path);
      return new File([(await readFile(path)) as BlobPart], name, { type: mimeTypeFromFileName(name) });
    }),
  );
}

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');

/** The highlight flag and the strip's page-drag handlers; the window's drops are handled while mounted. */
export function useReferenceDrop({ strip, onFiles, onReadError }: ReferenceDropOptions, deps: ShellDropDeps = realDeps) {
  const [pageDrag, setPageDrag] = useState(false);
  const [shellDrag, setShellDrag] = useState(false);
  // Enter and leave fire for every child crossed: count them so the highlight stays on.
  const depth = useRef(0);
  const latest = useRef({ onFiles, onReadError });
  latest.current = { onFiles, onReadError };

  useEffect(() => {
    let ended = false;
    // Positions convert asynchronously: only the newest event's answer may set the highlight.
    let seq = 0;
    const handle = async (event: WindowDragDropEvent) => {
      const mine = ++seq;
      if (event.type === 'leave') {
        setShellDrag(false);
        return;
      }
      const inside = pointInside(strip.current, await deps.toLogical(event.position));
      if (ended || mine !== seq) return;
      if (event.type !== 'drop') {
        setShellDrag(inside);
        return;
      }
      setShellDrag(false);
      if (!inside || event.paths.length === 0) return;
      try {
        const files = await readDroppedFiles(event.paths, deps.readFile);
        if (!ended) latest.current.onFiles(files);
      } catch (error) {
        if (!ended) latest.current.onReadError(error);
      }
    };
    const stop = listenWindowDrops((event) => void handle(event).catch(() => setShellDrag(false)), deps.subscribe);
    return () => {
      ended = true;
      stop();
    };
  }, [strip, deps]);

  const dropProps = {
    onDragEnter(e: DragEvent) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      depth.current += 1;
      setPageDrag(true);
    },
    onDragOver(e: DragEvent) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    },
    onDragLeave(e: DragEvent) {
      if (!carriesFiles(e)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setPageDrag(false);
    },
    onDrop(e: DragEvent) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      depth.current = 0;
      setPageDrag(false);
      const files = Array.from(e.dataTransfer?.files ?? []);
      if (files.length > 0) latest.current.onFiles(files);
    },
  };

  return { dragging: pageDrag || shellDrag, dropProps };
}
