// Lists the page derives from its state for the layers, each keeping its identity while its
// items are the same: the nodes and connections on screen, the highlight around the focused
// node, group member counts and each node's mention references.
import { useCallback, useMemo, useRef } from 'react';

import { collectNodeReferences, type NodeReference } from '../canvas-model/nodeReferences';
import type { CanvasConnection, CanvasNode, ViewTransform } from '../canvas-model/types';
import { emptyList, sameReference, StableListCache } from './stableDerived';
import type { EditingState } from './useEditingState';
import { cullKeeping, mountedCovers, type MountedIds } from './viewportMath';

const referencesCache = () => new StableListCache<NodeReference>(sameReference);

export function useDerivedLists(editing: EditingState, draggedIds: () => Set<string> | undefined) {
  const { nodes, connections, selectedNodeIds, hoveredNodeId, selectedConnectionId, draggingNodes, viewport, surfaceSize } = editing;
  const stableVisible = useRef({ nodes: new StableListCache<CanvasNode>(), connections: new StableListCache<CanvasConnection>() });
  const nodeById = useMemo(() => new Map(nodes.map((n) => [n.id, n])), [nodes]);
  const groupChildCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const n of nodes) {
      const gid = n.metadata.groupId;
      if (typeof gid === 'string') counts.set(gid, (counts.get(gid) ?? 0) + 1);
    }
    return counts;
  }, [nodes]);
  const focusNodeId = selectedNodeIds.size > 1 ? null : (hoveredNodeId ?? (selectedNodeIds.size === 1 ? [...selectedNodeIds][0] : null));
  const related = useMemo(() => {
    const nodesSet = new Set<string>();
    const connSet = new Set<string>();
    if (!focusNodeId) return { nodesSet, connSet };
    const withMembers = (id: string) => {
      nodesSet.add(id);
      if (nodeById.get(id)?.type === 'group') for (const n of nodes) if (n.metadata.groupId === id) nodesSet.add(n.id);
    };
    withMembers(focusNodeId);
    for (const c of connections) {
      if (c.fromNodeId !== focusNodeId && c.toNodeId !== focusNodeId) continue;
      connSet.add(c.id);
      withMembers(c.fromNodeId);
      withMembers(c.toNodeId);
    }
    return { nodesSet, connSet };
  }, [focusNodeId, connections, nodes, nodeById]);
  const activeConnectionIds = useMemo(() => {
    if (!selectedConnectionId) return related.connSet;
    return new Set([...related.connSet, selectedConnectionId]);
  }, [related.connSet, selectedConnectionId]);

  // Mention references depend on content and connections, never on positions: a drag keeps the
  // lists of the state before it, and each list keeps its identity while its items are equal.
  const referenceBasis = useRef({ nodes, connections });
  if (!draggingNodes && (referenceBasis.current.nodes !== nodes || referenceBasis.current.connections !== connections)) referenceBasis.current = { nodes, connections };
  const basis = referenceBasis.current;
  const refsCache = useRef(referencesCache());
  const refsComputed = useRef<{ basis: typeof basis; lists: Map<string, readonly NodeReference[]> }>({ basis, lists: new Map() });
  if (refsComputed.current.basis !== basis) refsComputed.current = { basis, lists: new Map() };
  // One function per basis, so that the node layer's memo holds while the basis does.
  const mentionReferencesOf = useCallback(
    (node: CanvasNode): readonly NodeReference[] => {
      const memo = refsComputed.current.lists;
      let list = memo.get(node.id);
      if (!list) {
        const fresh = collectNodeReferences(node, basis.nodes, basis.connections);
        list = fresh.length === 0 ? emptyList : refsCache.current.get(node.id, fresh);
        memo.set(node.id, list);
      }
      return list;
    },
    [basis],
  );

  // Only what can be on screen is mounted, connections included, and what was mounted stays so
  // a while after it leaves (see `cullKeeping`); the lists keep their identity while their items
  // are the same, so a zoom or pan inside one region re-renders no layer. While nodes are
  // dragged they stay mounted with their connections wherever they are taken.
  const lastMounted = useRef<MountedIds>({ nodes: new Set(), connections: new Set() });
  const culled = cullKeeping(nodes, connections, nodeById, viewport, surfaceSize, lastMounted.current);
  const dragged = draggingNodes ? draggedIds() : undefined;
  let culledNodes = culled.nodes;
  let culledConnections = culled.connections;
  if (dragged) {
    const shownNodes = new Set(culledNodes);
    culledNodes = nodes.filter((n) => shownNodes.has(n) || dragged.has(n.id));
    const shown = new Set(culledConnections);
    culledConnections = connections.filter((c) => shown.has(c) || (nodeById.has(c.fromNodeId) && nodeById.has(c.toNodeId) && (dragged.has(c.fromNodeId) || dragged.has(c.toNodeId))));
  }
  const visibleNodes = stableVisible.current.nodes.get('', culledNodes) as CanvasNode[];
  const visibleConnections = stableVisible.current.connections.get('', culledConnections) as CanvasConnection[];
  const mounted = useMemo(() => ({ nodes: new Set(visibleNodes), connections: new Set(visibleConnections) }), [visibleNodes, visibleConnections]);
  lastMounted.current = useMemo(() => ({ nodes: new Set(visibleNodes.map((n) => n.id)), connections: new Set(visibleConnections.map((c) => c.id)) }), [visibleNodes, visibleConnections]);
  const covers = (view: ViewTransform) => mountedCovers(view, surfaceSize, nodes, connections, nodeById, mounted);

  return { nodeById, groupChildCounts, focusNodeId, related, activeConnectionIds, mentionReferencesOf, visibleNodes, visibleConnections, covers };
}
