import { noteSaveFailure, noteSaveSuccess } from './saveNotice';

export interface WriteSequencerOptions<V> {
  /** Puts one value into storage; a rejection is a failed write. */
  write: (key: string, value: V) => Promise<void>;
  delayMs: number;
  /** However fast changes come, a change is written at most this long after the first unwritten one. */
  maxWaitMs?: number;
  /**
   * While true, a write that falls due after a pause waits; the `maxWaitMs` cap and an explicit
   * flush still write at once.
   */
  holdWhile?: () => boolean;
  /** The page's clock for write reports. */
  now?: () => number;
  /** Called when a write failed, before the notice; lets the owner forget what it thinks is stored. */
  onFailure?: () => void;
}

/** A write that reached the storage, on the page's clock (milliseconds). */
export interface SequencedWrite<V> {
  value: V;
  /** When the oldest change it carries, not written before, was handed over. */
  firstChangeAt: number;
  /** When its timer was set to start it (a flush starts it earlier). */
  dueAt: number;
  startedAt: number;
  doneAt: number;
}

export interface WriteSequencer<V> {
  /** Takes the latest value of the key; it is written once changes pause (or the cap falls due). */
  schedule(key: string, value: V): void;
  /** Writes the pending (or last failed) value now, after any write already running. */
  flush(): Promise<void>;
  hasPending(): boolean;
  /** Calls `listener` after each write that reached the storage; returns the unsubscriber. */
  onWritten(listener: (report: SequencedWrite<V>) => void): () => void;
}

/**
 * Writes the latest value once changes have paused for `delayMs`, or `maxWaitMs` after the
 * first change not yet written, whichever comes first. Writes run one after another. A failed
 * write is reported once through the save notice, and the next change or flush writes again.
 */
export function createWriteSequencer<V>({ write, delayMs, maxWaitMs, holdWhile, now = defaultNow, onFailure }: WriteSequencerOptions<V>): WriteSequencer<V> {
  interface Job {
    key: string;
    value: V;
    firstChangeAt: number;
    dueAt: number;
  }
  let pending: Job | null = null;
  const listeners = new Set<(report: SequencedWrite<V>) => void>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let capTimer: ReturnType<typeof setTimeout> | undefined;

  // A flush also waits for the write already running, so a window that closes right after the
  // timer fired still keeps that write.
  let inFlight: Promise<void> = Promise.resolve();

  const run = async (job: Job) => {
    try {
      const startedAt = now();
      await write(job.key, job.value);
      noteSaveSuccess(job.key);
      const report = { value: job.value, firstChangeAt: job.firstChangeAt, dueAt: Math.min(job.dueAt, startedAt), startedAt, doneAt: now() };
      for (const listener of listeners) queueMicrotask(() => listener(report));
    } catch (error) {
      // Keep it for a flush on hide unless a newer change is already waiting.
      if (!pending) pending = job;
      onFailure?.();
      noteSaveFailure(job.key, error);
    }
  };

  const flush = async () => {
    if (timer !== undefined) clearTimeout(timer);
    if (capTimer !== undefined) clearTimeout(capTimer);
    timer = undefined;
    capTimer = undefined;
    const job = pending;
    pending = null;
    if (job) inFlight = inFlight.then(() => run(job));
    await inFlight;
  };

  // While held (a drag) look again shortly.
  const due = () => {
    if (!holdWhile?.()) return void flush();
    const again = Math.min(delayMs, 100);
    if (pending) pending.dueAt = Math.min(pending.firstChangeAt + (maxWaitMs ?? Infinity), Math.max(pending.dueAt, now() + again));
    timer = setTimeout(due, again);
  };

  return {
    schedule(key, value) {
      const at = now();
      const firstChangeAt = pending?.firstChangeAt ?? at;
      pending = { key, value, firstChangeAt, dueAt: Math.min(at + delayMs, firstChangeAt + (maxWaitMs ?? Infinity)) };
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(due, delayMs);
      // The cap is a promise about loss: a hold (a drag) does not defer it.
      if (maxWaitMs !== undefined && capTimer === undefined) capTimer = setTimeout(() => void flush(), maxWaitMs);
    },
    flush,
    hasPending: () => pending !== null,
    onWritten(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const defaultNow = () => (typeof performance === 'undefined' ? Date.now() : performance.now());
