// The open project bound to the editing state: an opened project or a history step replaces
// the state and clears selection and menus; a missing project goes back to the list. A resize
// and a run from its start to its result are one step each. A history step leaves the nodes a
// live run still serves as they are; one that brings back a node loading with no run behind it
// shows that run interrupted.
import { useNavigate } from 'react-router-dom';

import type { CanvasNode } from '../canvas-model/types';
import { markInterruptedRuns } from './projectOpening';
import type { EditingState } from './useEditingState';
import { useProjectSession } from './useProjectSession';
import type { ViewportControl } from './useViewport';

export function usePageSession(routeId: string | undefined, editing: EditingState, { setViewport }: ViewportControl, hasLiveRun: (nodeId: string) => boolean) {
  const navigate = useNavigate();
  const { snapshot, viewport, draggingNodes, resizing, nodesRef, applySnapshot, setSelectedNodeIds, setSelectedConnectionId, setContextMenu } = editing;
  const { setPanelNodeId, setToolbarNodeId, setPendingConnection, setConnectionDrop, setReferenceTargetId, setExpandedBatches } = editing;

  const clearForRestore = () => {
    setSelectedNodeIds(new Set());
    setSelectedConnectionId(null);
    setContextMenu(null);
  };

  return useProjectSession({
    routeId,
    snapshot,
    viewport,
    dragging: draggingNodes,
    holdRecording: resizing || snapshot.nodes.some((n) => isLoading(n) && hasLiveRun(n.id)),
    takeStepKey() {
      const key = editing.stepKeyRef.current;
      editing.stepKeyRef.current = undefined;
      return key;
    },
    onOpened(p) {
      applySnapshot(p);
      setViewport(p.viewport);
      clearForRestore();
      setPanelNodeId(null);
      setToolbarNodeId(null);
      setPendingConnection(null);
      setConnectionDrop(null);
      setReferenceTargetId(null);
      setExpandedBatches(new Set());
    },
    onRestore(entry) {
      const now = new Map(nodesRef.current.map((n) => [n.id, n]));
      const kept = entry.nodes.map((n) => (hasLiveRun(n.id) ? (now.get(n.id) ?? n) : n));
      const nodes = markInterruptedRuns(kept.some((n, i) => n !== entry.nodes[i]) ? kept : entry.nodes, hasLiveRun);
      const s = nodes === entry.nodes ? entry : { ...entry, nodes };
      applySnapshot(s);
      clearForRestore();
      return s;
    },
    onMissing: () => navigate('/canvas', { replace: true }),
  });
}

const loadingItem = (v: unknown) => Array.isArray(v) && v.some((i) => (i as { status?: unknown } | null)?.status === 'loading');
const isLoading = (n: CanvasNode) => n.metadata.status === 'loading' || loadingItem(n.metadata.images) || loadingItem(n.metadata.texts);

export type PageSession = ReturnType<typeof usePageSession>;
