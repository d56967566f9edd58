// The mention references of the page's nodes, read only by what shows them: the panel and a text
// node's open editor. Node views do not take them as props, so a batch that changes many nodes'
// references (new connections) renders none of the views that only draw those nodes.
import { createContext, useContext, type ReactNode } from 'react';

import type { NodeReference } from '../canvas-model/nodeReferences';
import type { CanvasNode } from '../canvas-model/types';

const noReferences: readonly NodeReference[] = [];

export const MentionReferencesContext = createContext<(node: CanvasNode) => readonly NodeReference[]>(() => noReferences);

/** Renders `children` with the node's references, again whenever they may have changed. */
export function WithMentionReferences({ node, children }: { node: CanvasNode; children(references: readonly NodeReference[]): ReactNode }) {
  return <>{children(useContext(MentionReferencesContext)(node))}</>;
}
