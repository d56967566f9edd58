import type { CanvasNode, HandleType, Point, Rect } from './types';

export function fitWithin(width: number, height: number, maxWidth = 640, maxHeight = 640): { width: number; height: number } {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const s = Math.min(1, maxWidth / w, maxHeight / h);
  return { width: w * s, height: h * s };
}

const sizePattern = /^(\d+)[x:](\d+)/;

/** Fits a "WxH" or "W:H" ratio into a box; extreme ratios take the whole box. */
export function fitAspectInBox(size: string, boxWidth: number, boxHeight: number): { width: number; height: number } | undefined {
  const match = sizePattern.exec(size);
  if (!match) return undefined;
  const r = Number(match[1]) / Math.max(1, Number(match[2]));
  if (r < 0.25 || r > 4) return { width: boxWidth, height: boxHeight };
  if (r >= boxWidth / boxHeight) return { width: boxWidth, height: boxWidth / r };
  return { width: boxHeight * r, height: boxHeight };
}

export function nodeRect(node: CanvasNode): Rect {
  return {
    left: node.position.x,
    top: node.position.y,
    right: node.position.x + node.width,
    bottom: node.position.y + node.height,
  };
}

export function nodeCentre(node: CanvasNode): Point {
  return { x: node.position.x + node.width / 2, y: node.position.y + node.height / 2 };
}

function contains(rect: Rect, p: Point): boolean {
  return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

export function nodesBoundingBox(nodes: readonly CanvasNode[]): Rect {
  const box: Rect = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const node of nodes) {
    const r = nodeRect(node);
    box.left = Math.min(box.left, r.left);
    box.top = Math.min(box.top, r.top);
    box.right = Math.max(box.right, r.right);
    box.bottom = Math.max(box.bottom, r.bottom);
  }
  return box;
}

const isGroup = (node: CanvasNode) => node.type === 'group';

/** The topmost unselected group under any dragged node's centre; dragging a group never groups. */
export function findGroupUnderSelection(selectedIds: readonly string[], nodes: readonly CanvasNode[]): CanvasNode | undefined {
  const selected = new Set(selectedIds);
  const chosen = nodes.filter((n) => selected.has(n.id));
  if (chosen.some(isGroup)) return undefined;
  const dragged = chosen.filter((n) => !isGroup(n));
  if (dragged.length === 0) return undefined;
  const centres = dragged.map(nodeCentre);
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    const node = nodes[i];
    if (!isGroup(node) || selected.has(node.id)) continue;
    const rect = nodeRect(node);
    if (centres.some((c) => contains(rect, c))) return node;
  }
  return undefined;
}

const groupInset = 24;

function shift(min: number, max: number, innerMin: number, innerMax: number): number {
  if (max - min > innerMax - innerMin || min < innerMin) return innerMin - min;
  if (max > innerMax) return innerMax - max;
  return 0;
}

/** Moves the dragged nodes as one block inside the group's inset and tags them with its id. */
export function fitNodesIntoGroup(selectedIds: readonly string[], nodes: CanvasNode[], group: CanvasNode): CanvasNode[] {
  const selected = new Set(selectedIds);
  const dragged = nodes.filter((n) => selected.has(n.id) && !isGroup(n));
  if (dragged.length === 0) return nodes;
  const b = nodesBoundingBox(dragged);
  const g = nodeRect(group);
  const dx = shift(b.left, b.right, g.left + groupInset, g.right - groupInset);
  const dy = shift(b.top, b.bottom, g.top + groupInset, g.bottom - groupInset);
  return nodes.map((n) =>
    selected.has(n.id) && !isGroup(n)
      ? { ...n, position: { x: n.position.x + dx, y: n.position.y + dy }, metadata: { ...n.metadata, groupId: group.id } }
      : n,
  );
}

export function findGroupAtNodeCentre(node: CanvasNode, nodes: readonly CanvasNode[]): string | undefined {
  const c = nodeCentre(node);
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    const other = nodes[i];
    if (isGroup(other) && other.id !== node.id && contains(nodeRect(other), c)) return other.id;
  }
  return undefined;
}

export function connectionHandlePoint(node: CanvasNode, pending: { handleType: HandleType }): Point {
  return {
    x: pending.handleType === 'source' ? node.position.x : node.position.x + node.width,
    y: node.position.y + node.height / 2,
  };
}

/**
 * Orients a connection drawn from `fromNodeId` (where the drag started, at a handle of
 * `handleType`) to `toNodeId`. A drag from the input handle of an ordinary node makes the
 * other node feed the pressed one, the direction the pending preview draws.
 */
export function resolveConnectionEnds(
  fromNodeId: string,
  toNodeId: string,
  nodes: readonly CanvasNode[],
  handleType: HandleType,
): { fromNodeId: string; toNodeId: string } | undefined {
  const from = nodes.find((n) => n.id === fromNodeId);
  const to = nodes.find((n) => n.id === toNodeId);
  if (!from || !to || from.id === to.id || isGroup(to)) return undefined;
  if (from.type === 'config' && to.type === 'config') return undefined;
  if (to.type === 'config') return { fromNodeId: from.id, toNodeId: to.id };
  if (from.type === 'config' && handleType === 'target') return { fromNodeId: to.id, toNodeId: from.id };
  if (handleType === 'source') return { fromNodeId: from.id, toNodeId: to.id };
  // Reversed: the pressed node receives, and no connection may end at a group.
  if (isGroup(from)) return undefined;
  return { fromNodeId: to.id, toNodeId: from.id };
}
