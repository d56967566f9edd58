// Media that only a studio's memory refers to: its strip while shown, and its runs until logged.
// The clean-up reads these as roots, since the upload grace is shorter than a slow run.
import { registerCleanupSource, type CleanupSourceName } from '../../canvas-model/media/blobCleanup';

export interface StudioRun {
  /** Replaces what the run refers to (references, results so far). */
  update(roots: unknown): void;
  /** The run's log is written (or will never be): its media are the log's now. */
  end(): void;
}

export interface StudioCleanupSource {
  /** What the shown page's strip refers to; null when the page is left. */
  setStrip(roots: unknown): void;
  /** A run, retry or poll not yet logged. */
  beginRun(roots: unknown): StudioRun;
  roots(): unknown[];
}

export function createStudioCleanupSource(name: CleanupSourceName): StudioCleanupSource {
  let strip: unknown = null;
  const runs = new Map<symbol, unknown>();
  const source: StudioCleanupSource = {
    setStrip(roots) {
      strip = roots;
    },
    beginRun(roots) {
      const id = Symbol(name);
      runs.set(id, roots);
      return {
        update(next) {
          if (runs.has(id)) runs.set(id, next);
        },
        end() {
          runs.delete(id);
        },
      };
    },
    roots: () => [strip, ...runs.values()],
  };
  registerCleanupSource(name, { status: () => 'ready', roots: source.roots });
  return source;
}
