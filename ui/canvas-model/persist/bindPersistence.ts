import type { StoreApi } from 'zustand';

import { persistVersion, type EnvelopeStorage, type PersistedEnvelope } from './envelope';

export type PersistStatus = 'loading' | 'ready' | 'failed';

export interface PersistOptions<S, P> {
  /** Full key, "endless-board:" plus the store's name. */
  key: string;
  storage: EnvelopeStorage<P>;
  partialize: (state: S) => P;
  /**
   * Heavy stores: after a failed load nothing is ever written, so the stored value survives
   * for the next start. Light stores write their next change over an unreadable value.
   */
  keepStoredValueOnFailure: boolean;
  /**
   * Checks the stored fields before they are merged: a state the pages cannot index into is
   * a failed load by the store's own rule, and the store keeps its initial state.
   */
  accept?: (state: unknown) => boolean;
  /** The store's own load step, run before writing opens; throwing makes the load a failure. */
  afterMerge?: () => void | Promise<void>;
  /** Runs once the outcome is known and writing is open (or closed for good). */
  onLoadEnd?: (loaded: boolean) => void;
}

export interface PersistHandle {
  status(): PersistStatus;
  /** Settles when the load has ended, successfully or not. */
  loaded: Promise<void>;
}

const isThenable = <T>(value: unknown): value is PromiseLike<T> =>
  !!value && typeof (value as { then?: unknown }).then === 'function';

/**
 * Loads a store's envelope and from then on writes its persisted fields on every change.
 * Nothing is written while the load runs; merging the loaded state writes nothing; an
 * envelope of another version is not taken in and counts as a failed load. A synchronous
 * storage restores the store before this function returns.
 */
export function bindPersistence<S, P>(store: StoreApi<S>, options: PersistOptions<S, P>): PersistHandle {
  const { key, storage, partialize, keepStoredValueOnFailure, accept, afterMerge, onLoadEnd } = options;
  let status: PersistStatus = 'loading';
  // Only these fields come from storage: a stored member named like an action must not
  // replace the action.
  const fields = Object.keys(partialize(store.getState()) as object);

  store.subscribe((state) => {
    if (status !== 'ready') return;
    const envelope: PersistedEnvelope<P> = { state: partialize(state), version: persistVersion };
    try {
      const result = storage.setItem(key, envelope);
      if (isThenable(result)) result.then(undefined, () => undefined);
    } catch {
      // Adapters report their own write failures.
    }
  });

  const finish = (loaded: boolean) => {
    status = loaded || !keepStoredValueOnFailure ? 'ready' : 'failed';
    onLoadEnd?.(loaded);
  };

  const take = (envelope: PersistedEnvelope<P> | null): boolean | Promise<boolean> => {
    if (envelope === null) return true;
    if (envelope.version !== persistVersion) return false;
    if (accept && !accept(envelope.state)) return false;
    const stored = envelope.state as Record<string, unknown>;
    const taken: Record<string, unknown> = {};
    for (const field of fields) if (Object.hasOwn(stored, field)) taken[field] = stored[field];
    store.setState(taken as Partial<S>);
    if (!afterMerge) return true;
    const step = afterMerge();
    return isThenable(step) ? Promise.resolve(step).then(() => true) : true;
  };

  let loaded: Promise<void>;
  try {
    const read = storage.getItem(key);
    if (isThenable<PersistedEnvelope<P> | null>(read)) {
      loaded = Promise.resolve(read)
        .then(take)
        .then(finish, () => finish(false));
    } else {
      const outcome = take(read);
      loaded = isThenable<boolean>(outcome) ? Promise.resolve(outcome).then(finish, () => finish(false)) : Promise.resolve(finish(outcome));
    }
  } catch {
    finish(false);
    loaded = Promise.resolve();
  }

  return { status: () => status, loaded };
}
