import { noteSaveFailure, noteSaveSuccess } from './saveNotice';
import { parseEnvelope, serialiseEnvelope, type EnvelopeStorage } from './envelope';

/** Synchronous envelope storage over localStorage, for the light stores. */
export function createLocalEnvelopeStorage<P>(storage: () => Storage | undefined = () => globalThis.localStorage): EnvelopeStorage<P> {
  return {
    getItem(key) {
      const text = storage()?.getItem(key);
      return text ? parseEnvelope<P>(text) : null;
    },
    setItem(key, envelope) {
      try {
        const target = storage();
        if (!target) throw new Error('localStorage is not available');
        target.setItem(key, serialiseEnvelope(envelope));
        noteSaveSuccess(key);
      } catch (error) {
        noteSaveFailure(key, error);
      }
    },
    removeItem(key) {
      storage()?.removeItem(key);
    },
  };
}
