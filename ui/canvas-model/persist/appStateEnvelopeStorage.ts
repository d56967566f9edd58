import { appStateStorage } from './appStateStorage';
import { parseEnvelope, serialiseEnvelope, type EnvelopeStorage, type TextStorage } from './envelope';
import { noteSaveFailure, noteSaveSuccess } from './saveNotice';

/**
 * Envelope storage over the IndexedDB key-value layer that writes every change at once, for
 * heavy stores without a write delay. Failures are reported once and the next change writes again.
 */
export function createAppStateEnvelopeStorage<P>(base: TextStorage = appStateStorage): EnvelopeStorage<P> {
  return {
    async getItem(key) {
      const text = await base.getItem(key);
      return text === null ? null : parseEnvelope<P>(text);
    },
    async setItem(key, envelope) {
      try {
        await base.setItem(key, serialiseEnvelope(envelope));
        noteSaveSuccess(key);
      } catch (error) {
        noteSaveFailure(key, error);
      }
    },
    removeItem(key) {
      return base.removeItem(key);
    },
  };
}
