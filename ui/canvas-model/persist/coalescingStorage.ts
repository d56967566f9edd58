import { onBeforeWindowClose } from '../../shell/beforeClose';
import { noteSaveFailure, noteSaveSuccess } from './saveNotice';
import { parseEnvelope, serialiseEnvelope, type EnvelopeStorage, type PersistedEnvelope, type TextStorage } from './envelope';

export interface CoalescingStorageOptions<P> {
  base: TextStorage;
  delayMs: number;
  /** However fast changes come, a change is written at most this long after the first unwritten one. */
  maxWaitMs?: number;
  /** True when the new state holds nothing the last written one did not. */
  unchanged: (last: P, next: P) => boolean;
  /**
   * While true, a write that falls due after a pause waits; the `maxWaitMs` cap and an explicit
   * flush still write at once.
   */
  holdWhile?: () => boolean;
  /** The page's clock for write reports. */
  now?: () => number;
}

/** A write that reached the storage, on the page's clock (milliseconds). */
export interface WriteReport<P> {
  state: P;
  /** When the oldest change it carries, not written before, was handed over. */
  firstChangeAt: number;
  /** When its timer was set to start it (a flush starts it earlier). */
  dueAt: number;
  startedAt: number;
  doneAt: number;
}

export interface CoalescingStorage<P> extends EnvelopeStorage<P> {
  /** Writes the pending (or last failed) envelope now. */
  flush(): Promise<void>;
  hasUnsavedChanges(): boolean;
  /** Calls `listener` after each write the storage took; returns the unsubscriber. */
  onWritten(listener: (report: WriteReport<P>) => void): () => void;
}

/**
 * Envelope storage that writes the latest state once changes have paused for `delayMs`, or
 * `maxWaitMs` after the first change not yet written, whichever comes first.
 * A failed write is reported once, and the next change or flush writes again.
 */
export function createCoalescingStorage<P>({ base, delayMs, maxWaitMs, unchanged, holdWhile, now = defaultNow }: CoalescingStorageOptions<P>): CoalescingStorage<P> {
  interface Job {
    key: string;
    envelope: PersistedEnvelope<P>;
    firstChangeAt: number;
    dueAt: number;
  }
  let last: P | null = null;
  let pending: Job | null = null;
  const listeners = new Set<(report: WriteReport<P>) => void>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let capTimer: ReturnType<typeof setTimeout> | undefined;

  // Writes run one after another; a flush also waits for the one already running, so a window
  // that closes right after the timer fired still keeps that write.
  let inFlight: Promise<void> = Promise.resolve();

  const write = async (job: Job) => {
    try {
      const startedAt = now();
      await base.setItem(job.key, serialiseEnvelope(job.envelope));
      noteSaveSuccess(job.key);
      const report = { state: job.envelope.state, firstChangeAt: job.firstChangeAt, dueAt: Math.min(job.dueAt, startedAt), startedAt, doneAt: now() };
      for (const listener of listeners) queueMicrotask(() => listener(report));
    } catch (error) {
      // Keep it for a flush on hide unless a newer change is already waiting.
      if (!pending) pending = job;
      last = null;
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
    if (job) inFlight = inFlight.then(() => write(job));
    await inFlight;
  };

  // Serialising a large state blocks the thread; while held (a drag) look again shortly.
  const due = () => {
    if (!holdWhile?.()) return void flush();
    const again = Math.min(delayMs, 100);
    if (pending) pending.dueAt = Math.min(pending.firstChangeAt + (maxWaitMs ?? Infinity), Math.max(pending.dueAt, now() + again));
    timer = setTimeout(due, again);
  };

  return {
    async getItem(key) {
      const text = await base.getItem(key);
      if (text === null) return null;
      const envelope = parseEnvelope<P>(text);
      last = envelope.state;
      return envelope;
    },
    setItem(key, envelope) {
      if (last !== null && unchanged(last, envelope.state)) return;
      last = envelope.state;
      const at = now();
      const firstChangeAt = pending?.firstChangeAt ?? at;
      pending = { key, envelope, firstChangeAt, dueAt: Math.min(at + delayMs, firstChangeAt + (maxWaitMs ?? Infinity)) };
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(due, delayMs);
      // The cap is a promise about loss: a hold (a drag) does not defer it.
      if (maxWaitMs !== undefined && capTimer === undefined) capTimer = setTimeout(() => void flush(), maxWaitMs);
    },
    removeItem(key) {
      return base.removeItem(key);
    },
    flush,
    hasUnsavedChanges: () => pending !== null,
    onWritten(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const defaultNow = () => (typeof performance === 'undefined' ? Date.now() : performance.now());

interface VisibilityTarget extends EventTarget {
  visibilityState?: string;
}

/** Writes pending changes when the page is hidden or closed. Returns the uninstaller. */
export function flushWhenPageHides(
  flush: () => unknown,
  win: EventTarget | undefined = typeof window === 'undefined' ? undefined : window,
  doc: VisibilityTarget | undefined = typeof document === 'undefined' ? undefined : document,
): () => void {
  const onHide = () => void flush();
  const onVisibility = () => {
    if (doc?.visibilityState === 'hidden') void flush();
  };
  win?.addEventListener('pagehide', onHide);
  doc?.addEventListener('visibilitychange', onVisibility);
  const offClose = onBeforeWindowClose(flush);
  return () => {
    offClose();
    win?.removeEventListener('pagehide', onHide);
    doc?.removeEventListener('visibilitychange', onVisibility);
  };
}
