// Media a running pull has stored but whose merge is not applied yet is referred to by nothing
// the clean-up reads, and a long pull outlasts the upload grace: each running domain's merge
// and the keys it stored are kept alive until the domain ends.
import { registerCleanupSource } from '../../canvas-model/media/blobCleanup';
import type { SyncDomainKey } from './syncDomains';

interface Pull {
  merged: unknown;
  stored: { storageKey: string }[];
}

const pulls = new Map<symbol, Pull>();

registerCleanupSource('webdavSync', {
  status: () => 'ready',
  roots: () => [...pulls.values()],
});

export function beginPull(_domain: SyncDomainKey) {
  const id = Symbol(_domain);
  const pull: Pull = { merged: undefined, stored: [] };
  pulls.set(id, pull);
  return {
    hold(merged: unknown) {
      pull.merged = merged;
    },
    stored(storageKey: string) {
      pull.stored.push({ storageKey });
    },
    end() {
      pulls.delete(id);
    },
  };
}

/** What the clean-up keeps for the running pulls (tests look). */
export const pullRoots = () => [...pulls.values()];
