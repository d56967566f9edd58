// Which stored media a record set refers to, wherever the reference stands.

/** Storage keys of media kept on a share: images, video, audio, files and reference clips. */
export const syncableKeyPattern = /^(?:image|video|audio|file|video-reference|audio-reference):/;

/**
 * Every text matching `syncableKeyPattern`, depth first (a record's own `storageKey` before its
 * other values, list items in order), each once, in the order found. Unlike the clean-up's
 * walk it also finds keys outside `storageKey` members, such as a node's `content`.
 */
export function collectSyncKeys(value: unknown): string[] {
  const keys = new Set<string>();
  const seen = new WeakSet<object>();
  const visit = (node: unknown): void => {
    if (typeof node === 'string') {
      if (syncableKeyPattern.test(node)) keys.add(node);
      return;
    }
    if (node === null || typeof node !== 'object' || seen.has(node)) return;
    seen.add(node);
    if (Array.isArray(node)) {
      for (const item of node) visit(item);
      return;
    }
    const record = node as Record<string, unknown>;
    visit(record.storageKey);
    for (const item of Object.values(record)) visit(item);
  };
  visit(value);
  return [...keys];
}
