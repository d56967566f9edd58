// Where the project list sends the user, and what its one-shot `mode` does.
import { hasAgentBootstrapParams } from '../../extensions/agentBootstrap';

export interface Destination {
  to: string;
  replace: boolean;
}

/** A project's address; an agent fragment stays on it and the history entry is replaced. */
export function projectDestination(id: string, hash: string): Destination {
  if (hash && hash !== '#' && hasAgentBootstrapParams(hash)) {
    return { to: `/canvas/${id}${hash.startsWith('#') ? hash : `#${hash}`}`, replace: true };
  }
  return { to: `/canvas/${id}`, replace: false };
}

export type ListMode = 'new' | 'recent';

export const listModeOf = (value: string | null): ListMode | undefined => (value === 'new' || value === 'recent' ? value : undefined);

/** The project a mode opens: "recent" takes the first one, otherwise a new one is made. */
export function projectForMode(mode: ListMode, projectIds: readonly string[], create: () => string): string {
  if (mode === 'recent' && projectIds.length > 0) return projectIds[0];
  return create();
}
