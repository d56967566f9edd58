// The reference-selection mode: while a node picks its references, a click on another node
// connects it as an input; nodes already feeding it (or their group's members) are disabled.
import { nanoid } from 'nanoid';
import { useMemo } from 'react';

import { isReferenceable } from '../canvas-model/nodeReferences';
import type { EditingState } from './useEditingState';

export function useReferenceSelection(editing: EditingState) {
  const { referenceTargetId, setReferenceTargetId, referenceTargetRef, nodes, nodesRef, connections, setConnections, setSelectedNodeIds, setSelectedConnectionId, setPanelNodeId } = editing;
  const startReferenceSelection = (id: string) => {
    setReferenceTargetId(id);
    setSelectedNodeIds(new Set([id]));
    setSelectedConnectionId(null);
    setPanelNodeId(null);
  };
  const endReferenceSelection = () => {
    const target = referenceTargetRef.current;
    if (!target) return;
    setSelectedNodeIds(new Set([target]));
    setPanelNodeId(target);
    setReferenceTargetId(null);
  };
  const feedingIds = useMemo(() => {
    if (!referenceTargetId) return new Set<string>();
    const out = new Set<string>();
    for (const c of connections) if (c.toNodeId === referenceTargetId) out.add(c.fromNodeId);
    for (const n of nodes) if (typeof n.metadata.groupId === 'string' && out.has(n.metadata.groupId)) out.add(n.id);
    return out;
  }, [referenceTargetId, connections, nodes]);
  const addReferenceFromCanvas = (id: string) => {
    const target = referenceTargetRef.current;
    if (!target || id === target || feedingIds.has(id)) return;
    const node = nodesRef.current.find((n) => n.id === id);
    if (!node || !isReferenceable(node, nodesRef.current)) return;
    setConnections((prev) => [...prev, { id: nanoid(), fromNodeId: id, toNodeId: target }]);
  };
  return { startReferenceSelection, endReferenceSelection, feedingIds, addReferenceFromCanvas };
}

export type ReferenceSelection = ReturnType<typeof useReferenceSelection>;
