// Item-by-item merge of a local and a remote list: the newer side wins, nothing is deleted.

type Entry = Record<string, unknown>;

/** A record's time: numbers as they are, texts as dates; anything else (or unparsable) is 0. */
export function timestampOf(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string') {
    const time = Date.parse(value);
    return Number.isNaN(time) ? 0 : time;
  }
  return 0;
}

const idOf = (entry: unknown): string | undefined => {
  if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) return undefined;
  const id = (entry as Entry).id;
  return typeof id === 'string' && id !== '' ? id : undefined;
};

export interface MergeOptions<T> {
  /** On equal times, whether the local entry wins; by default it does. */
  localWinsTie?: (local: T, remote: T) => boolean;
}

/**
 * Remote entries keyed by id (the later of two with one id wins), each replaced by the local
 * entry of its id when that is at least as new; newest first, ties in the order found.
 */
export function mergeById<T>(local: readonly unknown[], remote: readonly unknown[], field: string, options: MergeOptions<T> = {}): T[] {
  const merged = new Map<string, T>();
  for (const entry of remote) {
    const id = idOf(entry);
    if (id !== undefined) merged.set(id, entry as T);
  }
  for (const entry of local) {
    const id = idOf(entry);
    if (id === undefined) continue;
    const other = merged.get(id);
    if (other === undefined) {
      merged.set(id, entry as T);
      continue;
    }
    const mine = timestampOf((entry as Entry)[field]);
    const theirs = timestampOf((other as Entry)[field]);
    if (mine > theirs || (mine === theirs && (options.localWinsTie?.(entry as T, other) ?? true))) merged.set(id, entry as T);
  }
  // Array sort is stable: equal times keep the order of insertion.
  return [...merged.values()].sort((a, b) => timestampOf((b as Entry)[field]) - timestampOf((a as Entry)[field]));
}

/**
 * Logs keep their `createdAt` for life, so ties are the rule: a copy that has finished
 * (any status but "pending") beats one still pending.
 */
export function finishedLogWinsTie(local: unknown, remote: unknown): boolean {
  const pending = (entry: unknown) => (entry as Entry).status === 'pending';
  return !(pending(local) && !pending(remote));
}
