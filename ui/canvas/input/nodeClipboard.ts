// The page's own node clipboard: copies of the selected nodes and of the connections between
// them. It lives in memory with the page and never touches the system clipboard.
import { nodeId } from '../../canvas-model/ids';
import type { CanvasConnection, CanvasNode, Point } from '../../canvas-model/types';

export interface NodeClipboard {
  nodes: CanvasNode[];
  connections: CanvasConnection[];
}

const copySuffix = ' Copy';

/** The selected nodes in canvas order and the connections with both ends selected; null when nothing is selected. */
export function copySelection(nodes: readonly CanvasNode[], connections: readonly CanvasConnection[], selected: ReadonlySet<string>): NodeClipboard | null {
  if (selected.size === 0) return null;
  const copied = nodes.filter((n) => selected.has(n.id)).map((n) => ({ ...n, position: { ...n.position }, metadata: { ...n.metadata } }));
  if (copied.length === 0) return null;
  return {
    nodes: copied,
    connections: connections.filter((c) => selected.has(c.fromNodeId) && selected.has(c.toNodeId)).map((c) => ({ ...c })),
  };
}

/** Fresh copies of the clipboard, their bounding box centred on `centre`; null when it is empty. */
export function pasteFromClipboard(clipboard: NodeClipboard | null, centre: Point, now: number = Date.now()): NodeClipboard | null {
  if (!clipboard || clipboard.nodes.length === 0) return null;
  const minX = Math.min(...clipboard.nodes.map((n) => n.position.x));
  const minY = Math.min(...clipboard.nodes.map((n) => n.position.y));
  const maxX = Math.max(...clipboard.nodes.map((n) => n.position.x + n.width));
  const maxY = Math.max(...clipboard.nodes.map((n) => n.position.y + n.height));
  const dx = centre.x - (minX + maxX) / 2;
  const dy = centre.y - (minY + maxY) / 2;
  const newIds = new Map(clipboard.nodes.map((n, i) => [n.id, nodeId(n.type, now, i)]));
  const nodes = clipboard.nodes.map((n) => {
    const metadata = { ...n.metadata };
    const groupId = typeof metadata.groupId === 'string' ? newIds.get(metadata.groupId) : undefined;
    if (groupId) metadata.groupId = groupId;
    else delete metadata.groupId;
    return {
      ...n,
      id: newIds.get(n.id)!,
      title: n.title.endsWith(copySuffix) ? n.title : `${n.title}${copySuffix}`,
      position: { x: n.position.x + dx, y: n.position.y + dy },
      metadata,
    };
  });
  const connections: CanvasConnection[] = [];
  clipboard.connections.forEach((c, j) => {
    const from = newIds.get(c.fromNodeId);
    const to = newIds.get(c.toNodeId);
    if (from && to) connections.push({ ...c, id: nodeId('conn', now, j), fromNodeId: from, toNodeId: to });
  });
  return { nodes, connections };
}
