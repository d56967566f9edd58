// The page's waiting text (see nodeDrafts): taken into the state after every page render and on
// every press. The store gets each key at once, without the page's render, so that its own write
// delay alone bounds what a crash can lose; it gets the text again when the page leaves its
// project before typing paused.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import { useCanvasStore } from '../canvas-model/canvasStore';
import { mergeNodeMetadata } from '../canvas-model/nodes';
import { createNodeDrafts, type NodeDrafts } from './nodeDrafts';
import type { EditingState } from './useEditingState';

export function usePageDrafts({ setNodes, nodesRef }: EditingState, routeId: string | undefined, loadedId: string | undefined): NodeDrafts {
  const loadedRef = useRef(loadedId);
  loadedRef.current = loadedId;
  // Where the typed-into node sat in the list last time: a keystroke copies the list once.
  const at = useRef(-1);
  const [drafts] = useState(() =>
    createNodeDrafts({
      commit: (patches) => setNodes((prev) => prev.map((n) => (patches.has(n.id) ? mergeNodeMetadata(n, patches.get(n.id)!) : n))),
      mirror: (id, patch) => {
        const nodes = nodesRef.current;
        if (nodes[at.current]?.id !== id) at.current = nodes.findIndex((n) => n.id === id);
        if (at.current >= 0) {
          const next = nodes.slice();
          const n = nodes[at.current];
          next[at.current] = { ...n, metadata: { ...n.metadata, ...patch } };
          nodesRef.current = next;
        }
        const project = loadedRef.current;
        if (project) useCanvasStore.getState().updateProject(project, { nodes: nodesRef.current });
      },
    }),
  );
  // Another render of the page is under way anyway: the text joins it.
  useLayoutEffect(() => drafts.flush());
  // A press may start what reads the page's nodes (a generate button beside the editor).
  useEffect(() => {
    const flush = () => drafts.flush();
    window.addEventListener('pointerdown', flush, true);
    return () => window.removeEventListener('pointerdown', flush, true);
  }, [drafts]);
  // Runs before the next project opens and on unmount, while the mirror still holds the text.
  useLayoutEffect(
    () => () => {
      const id = loadedRef.current;
      if (id && drafts.pending()) useCanvasStore.getState().updateProject(id, { nodes: nodesRef.current });
      drafts.clear();
    },
    [routeId],
  );
  return drafts;
}
