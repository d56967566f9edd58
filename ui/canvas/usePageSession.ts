// The open project bound to the editing state: an opened project or a history step replaces
// the state and clears selection and menus; a missing project goes back to the list.
import { useNavigate } from 'react-router-dom';

import type { EditingState } from './useEditingState';
import { useProjectSession } from './useProjectSession';
import type { ViewportControl } from './useViewport';

export function usePageSession(routeId: string | undefined, editing: EditingState, { setViewport }: ViewportControl) {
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
    onRestore(s) {
      applySnapshot(s);
      clearForRestore();
    },
    onMissing: () => navigate('/canvas', { replace: true }),
  });
}

export type PageSession = ReturnType<typeof usePageSession>;
