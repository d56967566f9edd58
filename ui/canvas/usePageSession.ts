// The open project bound to the editing state: an opened project or a history step replaces
// the state and clears selection and menus; a missing project goes back to the list. A history
// step that brings back a node still loading with no run behind it shows that run interrupted.
import { useNavigate } from 'react-router-dom';

import { markInterruptedRuns } from './projectOpening';
import type { EditingState } from './useEditingState';
import { useProjectSession } from './useProjectSession';
import type { ViewportControl } from './useViewport';

export function usePageSession(routeId: string | undefined, editing: EditingState, { setViewport }: ViewportControl, hasLiveRun: (nodeId: string) => boolean) {
  const navigate = useNavigate();
  const { snapshot, viewport, draggingNodes, applySnapshot, setSelectedNodeIds, setSelectedConnectionId, setContextMenu } = editing;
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
      const nodes = markInterruptedRuns(entry.nodes, hasLiveRun);
      const s = nodes === entry.nodes ? entry : { ...entry, nodes };
      applySnapshot(s);
      clearForRestore();
      return s;
    },
    onMissing: () => navigate('/canvas', { replace: true }),
  });
}

export type PageSession = ReturnType<typeof usePageSession>;
