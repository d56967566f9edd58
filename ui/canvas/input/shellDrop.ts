// Files dropped on the window in the desktop shell: they arrive as paths with a position in
// physical pixels, and are read back through the host, which only serves paths just dropped.
import { readFileByPath } from '../../shell/files';
import { logicalDropPosition, onWindowFileDrop, type WindowDragDropEvent } from '../../shell/windowEvents';
import type { Point } from '../../canvas-model/types';
import { fileNameFromPath, mediaFilesOf, mimeTypeFromFileName } from './fileTypes';

export const shellDropMediaOnly = '仅支持图片、视频或音频文件';

export interface ShellDropHost {
  screenToWorld(x: number, y: number): Point;
  placeFiles(files: File[], point: Point): Promise<void>;
  error(text: string): void;
  warning(text: string): void;
  readFailure(error: unknown): string;
}

export interface ShellDropDeps {
  readFile(path: string): Promise<Uint8Array>;
  toLogical(position: Point): Promise<Point>;
}

const realDeps: ShellDropDeps = { readFile: readFileByPath, toLogical: logicalDropPosition };

/** Handles one drag event of the window; only drops with paths place anything. */
export async function handleShellDrop(event: WindowDragDropEvent, host: ShellDropHost, deps: ShellDropDeps = realDeps): Promise<void> {
  if (event.type !== 'drop' || event.paths.length === 0) return;
  try {
    const logical = await deps.toLogical(event.position);
    const point = host.screenToWorld(logical.x, logical.y);
    const reads = await Promise.allSettled(
      event.paths.map(async (path) => {
        const name = fileNameFromPath(path);
        const bytes = await deps.readFile(path);
        return new File([bytes as BlobPart], name, { type: mimeTypeFromFileName(name) });
      }),
    );
    const files: File[] = [];
    for (const r of reads) {
      if (r.status === 'fulfilled') files.push(r.value);
      else host.error(host.readFailure(r.reason));
    }
    const media = mediaFilesOf(files);
    if (media.length === 0) {
      // A read failure has said what went wrong already.
      if (files.length > 0) host.warning(shellDropMediaOnly);
      return;
    }
    await host.placeFiles(media, point);
  } catch (error) {
    host.error(host.readFailure(error));
  }
}

/** Listens to the window's drag events at once; the result ends the subscription, also before it is in place. */
export function listenWindowDrops(handler: Parameters<typeof onWindowFileDrop>[0], subscribe: typeof onWindowFileDrop = onWindowFileDrop): () => void {
  let ended = false;
  let unlisten: (() => Promise<void>) | undefined;
  subscribe(handler).then(
    (stop) => {
      if (ended) void stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    ended = true;
    void unlisten?.();
  };
}

/** Subscribes to the window's drops; the result ends the subscription. */
export function subscribeShellDragDrop(host: ShellDropHost): () => void {
  return listenWindowDrops((event) => void handleShellDrop(event, host));
}
