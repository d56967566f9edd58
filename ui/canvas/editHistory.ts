// Undo history of the open canvas. Snapshots hold the editing state's own lists (no copies);
// a part counts as changed when it is a different object.
import type { CanvasProject } from '../canvas-model/types';

export type CanvasSnapshot = Pick<CanvasProject, 'nodes' | 'connections' | 'chatSessions' | 'activeChatId' | 'backgroundMode' | 'showImageInfo'>;

export const historyLimit = 50;
export const historySettleMs = 180;

export interface HistoryScheduler {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Runs fn in a task after the current one. */
  defer(fn: () => void): void;
}

export const browserScheduler: HistoryScheduler = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  defer: (fn) => void globalThis.setTimeout(fn, 0),
};

const parts = ['nodes', 'connections', 'chatSessions', 'activeChatId', 'backgroundMode', 'showImageInfo'] as const;

export function sameSnapshot(a: CanvasSnapshot, b: CanvasSnapshot): boolean {
  return parts.every((p) => Object.is(a[p], b[p]));
}

export interface HistoryFlags {
  canUndo: boolean;
  canRedo: boolean;
}

export class EditHistory {
  past: CanvasSnapshot[] = [];
  future: CanvasSnapshot[] = [];
  lastCommitted: CanvasSnapshot | undefined;
  restoring = false;
  private pending: unknown = undefined;
  private current: CanvasSnapshot | undefined;
  // What the changes since the last commit edited: one setting's key, or null when anything else
  // changed; undefined before the first change. The last step's key is kept beside it, so that
  // edits of the same setting one after another amend one step.
  private gatheredKey: string | null | undefined = undefined;
  private lastKey: string | null = null;
  private epoch = 0;

  constructor(
    /** Shows a history step; returns what it actually put on screen when that differs. */
    private readonly apply: (snapshot: CanvasSnapshot) => CanvasSnapshot | void,
    private readonly onFlags: (flags: HistoryFlags) => void = () => {},
    private readonly scheduler: HistoryScheduler = browserScheduler,
    private readonly limit = historyLimit,
    private readonly settleMs = historySettleMs,
  ) {}

  get canUndo() {
    return this.past.length > 0;
  }
  get canRedo() {
    return this.future.length > 0;
  }

  /** A project was opened: empty lists and the loaded state as the committed one. */
  reset(snapshot: CanvasSnapshot) {
    this.cancelPending();
    this.epoch += 1;
    this.past = [];
    this.future = [];
    this.lastCommitted = snapshot;
    this.current = snapshot;
    this.restoring = false;
    this.gatheredKey = undefined;
    this.lastKey = null;
    this.emit();
  }

  /**
   * Called with the state after every change; `suspended` while a gesture or a run is under way.
   * `stepKey` names the setting a change edited (node and field), when it edited only that.
   */
  observe(snapshot: CanvasSnapshot, suspended = false, stepKey?: string) {
    const changed = !this.current || !sameSnapshot(snapshot, this.current);
    this.current = snapshot;
    if (changed && !this.restoring) {
      const key = stepKey ?? null;
      this.gatheredKey = this.gatheredKey === undefined || this.gatheredKey === key ? key : null;
    }
    if (!this.lastCommitted || this.restoring) return;
    if (suspended) {
      // The gesture or run and whatever waited for a commit become one step at its end.
      this.cancelPending();
      return;
    }
    this.cancelPending();
    if (sameSnapshot(snapshot, this.lastCommitted)) return;
    this.pending = this.scheduler.setTimeout(() => {
      this.pending = undefined;
      this.commit();
    }, this.settleMs);
  }

  /**
   * Makes the changes not yet recorded a step now: those waiting for their commit, and those
   * held back while recording was suspended, so that undo never loses them.
   */
  flush() {
    this.cancelPending();
    this.commit();
  }

  undo() {
    this.flush();
    const entry = this.past.pop();
    if (!entry || !this.lastCommitted) return;
    this.future.push(this.lastCommitted);
    this.restore(entry);
  }

  redo() {
    this.flush();
    const entry = this.future.pop();
    if (!entry || !this.lastCommitted) return;
    this.past.push(this.lastCommitted);
    this.restore(entry);
  }

  /** Stops timers; a history that is dropped must not commit later. */
  dispose() {
    this.cancelPending();
    this.epoch += 1;
  }

  private commit() {
    if (!this.current || !this.lastCommitted || sameSnapshot(this.current, this.lastCommitted)) return;
    const key = this.gatheredKey ?? null;
    this.gatheredKey = undefined;
    // One edit of a setting (typing a width, stepping a count) stays one step however slowly it goes.
    const amends = key !== null && key === this.lastKey && this.past.length > 0 && this.future.length === 0;
    if (!amends) this.past = [...this.past.slice(-(this.limit - 1)), this.lastCommitted];
    this.future = [];
    this.lastCommitted = this.current;
    this.lastKey = key;
    this.emit();
  }

  private restore(entry: CanvasSnapshot) {
    this.cancelPending();
    this.restoring = true;
    this.current = entry;
    const snapshot = this.apply(entry) ?? entry;
    this.current = snapshot;
    const epoch = this.epoch;
    this.gatheredKey = undefined;
    this.lastKey = null;
    this.scheduler.defer(() => {
      if (epoch !== this.epoch) return;
      this.lastCommitted = snapshot;
      this.restoring = false;
      this.emit();
    });
  }

  private cancelPending() {
    if (this.pending === undefined) return;
    this.scheduler.clearTimeout(this.pending);
    this.pending = undefined;
  }

  private emit() {
    this.onFlags({ canUndo: this.canUndo, canRedo: this.canRedo });
  }
}
