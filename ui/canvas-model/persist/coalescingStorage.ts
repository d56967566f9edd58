import { onBeforeWindowClose } from '../../shell/beforeClose';
import { parseEnvelope, serialiseEnvelope, type EnvelopeStorage, type PersistedEnvelope, type TextStorage } from './envelope';
import { createWriteSequencer, type SequencedWrite, type WriteSequencerOptions } from './writeSequencer';

export interface CoalescingStorageOptions<P> extends Omit<WriteSequencerOptions<PersistedEnvelope<P>>, 'write' | 'onFailure'> {
  base: TextStorage;
  /** True when the new state holds nothing the last written one did not. */
  unchanged: (last: P, next: P) => boolean;
}

/** A write that reached the storage, on the page's clock (milliseconds). */
export interface WriteReport<P> extends Omit<SequencedWrite<PersistedEnvelope<P>>, 'value'> {
  state: P;
}

export interface CoalescingStorage<P> extends EnvelopeStorage<P> {
  /** Writes the pending (or last failed) envelope now. */
  flush(): Promise<void>;
  hasUnsavedChanges(): boolean;
  /** Calls `listener` after each write the storage took; returns the unsubscriber. */
  onWritten(listener: (report: WriteReport<P>) => void): () => void;
}

/**
 * Envelope storage over text that writes through a write sequencer, skipping states that
 * hold nothing new since the last one handed over.
 */
export function createCoalescingStorage<P>({ base, unchanged, ...timing }: CoalescingStorageOptions<P>): CoalescingStorage<P> {
  let last: P | null = null;
  const writes = createWriteSequencer<PersistedEnvelope<P>>({
    ...timing,
    write: async (key, envelope) => base.setItem(key, serialiseEnvelope(envelope)),
    // The next change writes again, even one equal to the failed state.
    onFailure: () => (last = null),
  });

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
      writes.schedule(key, envelope);
    },
    removeItem(key) {
      return base.removeItem(key);
    },
    flush: writes.flush,
    hasUnsavedChanges: writes.hasPending,
    onWritten: (listener) => writes.onWritten(({ value, ...report }) => listener({ ...report, state: value.state })),
  };
}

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
