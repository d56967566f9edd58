// Text typed into a node's panel, its composer or a text node's own editor. A keystroke would otherwise put a new node list
// into the page's state and render the whole page; instead the text waits here, the node's own
// view shows it at once, and the page takes it into its state when typing pauses, when the
// editor loses focus, when the page renders for any other reason, or when the project closes.
import { createContext, useCallback, useContext, useRef, useSyncExternalStore } from 'react';

import { sameBesidesPromptText } from '../canvas-model/promptText';
import type { CanvasNode, NodeMetadata } from '../canvas-model/types';

export interface NodeDrafts {
  /** Merges the patch over the node's waiting text; `current` gets the node list with it. */
  put(id: string, patch: NodeMetadata): void;
  get(id: string): NodeMetadata | undefined;
  subscribe(id: string, listener: () => void): () => void;
  pending(): boolean;
  /** Hands every waiting patch to the page's state now. */
  flush(): void;
  /** Forgets waiting patches (their text was saved another way). */
  clear(): void;
}

export interface NodeDraftsOptions {
  /** Takes the patches into the page's state. */
  commit(patches: ReadonlyMap<string, NodeMetadata>): void;
  /** Puts a patch into the current-value mirror of the nodes, for handlers reading between renders. */
  mirror(id: string, patch: NodeMetadata): void;
  idleMs?: number;
}

/** How long typing may pause before the page takes the text in. */
export const draftIdleMs = 600;

export function createNodeDrafts({ commit, mirror, idleMs = draftIdleMs }: NodeDraftsOptions): NodeDrafts {
  let patches = new Map<string, NodeMetadata>();
  const listeners = new Map<string, Set<() => void>>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    clearTimeout(timer);
    timer = undefined;
  };
  const drafts: NodeDrafts = {
    put(id, patch) {
      patches.set(id, { ...patches.get(id), ...patch });
      mirror(id, patch);
      for (const l of listeners.get(id) ?? []) l();
      stop();
      timer = setTimeout(() => drafts.flush(), idleMs);
    },
    get: (id) => patches.get(id),
    subscribe(id, listener) {
      let set = listeners.get(id);
      if (!set) listeners.set(id, (set = new Set()));
      set.add(listener);
      return () => {
        set.delete(listener);
        if (set.size === 0) listeners.delete(id);
      };
    },
    pending: () => patches.size > 0,
    flush() {
      stop();
      if (patches.size === 0) return;
      const taken = patches;
      patches = new Map();
      // No listener call: the views get the same text through their node from the page.
      commit(taken);
    },
    clear() {
      stop();
      patches = new Map();
    },
  };
  return drafts;
}

export const NodeDraftsContext = createContext<NodeDrafts | null>(null);

/**
 * The node with the text still waiting for the page, as its panel shows it. `steady`: while only
 * its prompt text changes, the node of the last render and no render at all, for a view that
 * shows no prompt text (its panel reads the text itself).
 */
export function useDraftedNode(node: CanvasNode, steady = false): CanvasNode {
  const drafts = useContext(NodeDraftsContext);
  const subscribe = useCallback((listener: () => void) => drafts?.subscribe(node.id, listener) ?? (() => {}), [drafts, node.id]);
  const last = useRef<{ node: CanvasNode; patch: NodeMetadata | undefined; shown: CanvasNode } | null>(null);
  const snapshot = () => {
    const patch = drafts?.get(node.id);
    const seen = last.current;
    if (seen && seen.node === node && seen.patch === patch) return seen.shown;
    const next = patch ? { ...node, metadata: { ...node.metadata, ...patch } } : node;
    const shown = steady && seen && sameBesidesPromptText(seen.shown, next) ? seen.shown : next;
    last.current = { node, patch, shown };
    return shown;
  };
  return useSyncExternalStore(subscribe, snapshot);
}

/** Flushes the waiting text, for an editor that loses focus. */
export function useFlushDrafts(): () => void {
  const drafts = useContext(NodeDraftsContext);
  return useCallback(() => drafts?.flush(), [drafts]);
}
