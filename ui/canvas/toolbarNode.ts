// Which node the node toolbar serves: the kept toolbar node, else the single selected one; none
// during a drag or resize, while a panel's image-settings popover is open, or while that node's
// batch is expanded.
export interface ToolbarNodeState {
  toolbarNodeId: string | null;
  selectedNodeIds: ReadonlySet<string>;
  draggingNodes: boolean;
  resizing: boolean;
  imageSettingsOpen: boolean;
  expandedBatches: ReadonlySet<string>;
}

export function servedToolbarNodeId(s: ToolbarNodeState): string | null {
  if (s.draggingNodes || s.resizing || s.imageSettingsOpen) return null;
  // A kept node serves only while still selected: selections set from panels or bridges move it on.
  const kept = s.toolbarNodeId !== null && s.selectedNodeIds.has(s.toolbarNodeId) ? s.toolbarNodeId : null;
  const id = kept ?? (s.selectedNodeIds.size === 1 ? [...s.selectedNodeIds][0] : null);
  return id !== null && !s.expandedBatches.has(id) ? id : null;
}

/** Whether `keepToolbarNode` may make the node the toolbar node. */
export function mayKeepToolbarNode(s: ToolbarNodeState, id: string): boolean {
  return !s.draggingNodes && !s.imageSettingsOpen && s.selectedNodeIds.has(id);
}
