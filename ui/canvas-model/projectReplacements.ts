// Tells an open canvas that its project was replaced from outside the editor (a WebDAV pull):
// it opens the new version instead of writing its old copy back over it.

type Listener = (ids: ReadonlySet<string>) => void;
const listeners = new Set<Listener>();

export function onProjectsReplaced(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function announceReplacedProjects(ids: Iterable<string>): void {
  const set = new Set(ids);
  if (set.size === 0) return;
  for (const listener of [...listeners]) listener(set);
}
