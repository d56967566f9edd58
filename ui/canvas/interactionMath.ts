// Pure rules of canvas editing: selection, dragging and grouping, connecting, deleting,
// resizing and the connection curves. The page wires them to pointer events.
import { connectionHandlePoint, findGroupAtNodeCentre, findGroupUnderSelection, fitNodesIntoGroup, resolveConnectionEnds } from '../canvas-model/geometry';
import type { CanvasConnection, CanvasNode, HandleType, Point } from '../canvas-model/types';

export const clickThresholdPx = 3;

export interface PendingConnection {
  nodeId: string;
  handleType: HandleType;
}

// ---- selection ----

/** The selection after a left press on a node. */
export function selectionAfterPress(current: ReadonlySet<string>, id: string, toggle: boolean): Set<string> {
  if (toggle) {
    const next = new Set(current);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  }
  if (current.has(id)) return new Set(current);
  return new Set([id]);
}

export interface BoxRect {
  startWorldX: number;
  startWorldY: number;
  currentWorldX: number;
  currentWorldY: number;
}

/** Ids of nodes whose rectangle strictly overlaps the box; a node that only touches it is left out. */
export function nodesInBox(box: BoxRect, nodes: readonly CanvasNode[]): string[] {
  const left = Math.min(box.startWorldX, box.currentWorldX);
  const right = Math.max(box.startWorldX, box.currentWorldX);
  const top = Math.min(box.startWorldY, box.currentWorldY);
  const bottom = Math.max(box.startWorldY, box.currentWorldY);
  const out: string[] = [];
  for (const n of nodes) {
    if (left < n.position.x + n.width && right > n.position.x && top < n.position.y + n.height && bottom > n.position.y) out.push(n.id);
  }
  return out;
}

// ---- dragging ----

export interface DragStart {
  id: string;
  x: number;
  y: number;
}

/** Selection plus the members of every selected group, with their start positions. */
export function dragStartPositions(selection: ReadonlySet<string>, nodes: readonly CanvasNode[]): DragStart[] {
  const groups = new Set<string>();
  for (const n of nodes) if (selection.has(n.id) && n.type === 'group') groups.add(n.id);
  const out: DragStart[] = [];
  for (const n of nodes) {
    const gid = n.metadata.groupId;
    if (selection.has(n.id) || (typeof gid === 'string' && groups.has(gid))) out.push({ id: n.id, x: n.position.x, y: n.position.y });
  }
  return out;
}

export function exceedsClickThreshold(dx: number, dy: number): boolean {
  return Math.abs(dx) > clickThresholdPx || Math.abs(dy) > clickThresholdPx;
}

/**
 * Places the dragged nodes at start + offset. Nodes that do not move keep their object, and
 * a node already at its target keeps it too, so views of unmoved nodes see identical props.
 */
export function applyDragOffset(nodes: CanvasNode[], starts: readonly DragStart[], dx: number, dy: number): CanvasNode[] {
  const byId = new Map(starts.map((s) => [s.id, s]));
  let changed = false;
  const next = nodes.map((n) => {
    const s = byId.get(n.id);
    if (!s) return n;
    const x = s.x + dx;
    const y = s.y + dy;
    if (n.position.x === x && n.position.y === y) return n;
    changed = true;
    return { ...n, position: { x, y } };
  });
  return changed ? next : nodes;
}

/** Group memberships after a drop: into the group under the selection, or the group under each centre. */
export function settleDrop(nodes: CanvasNode[], draggedIds: readonly string[]): CanvasNode[] {
  const group = findGroupUnderSelection(draggedIds, nodes);
  if (group) return fitNodesIntoGroup(draggedIds, nodes, group);
  const dragged = new Set(draggedIds);
  return nodes.map((n) => {
    if (!dragged.has(n.id) || n.type === 'group') return n;
    const gid = findGroupAtNodeCentre(n, nodes);
    if (gid === n.metadata.groupId) return n;
    const metadata = { ...n.metadata };
    if (gid) metadata.groupId = gid;
    else delete metadata.groupId;
    return { ...n, metadata };
  });
}

// ---- connecting ----

export const connectNodeMargin = (k: number) => 32 / Math.max(k, 0.05);
export const connectSnapRadius = (k: number) => 40 / Math.max(k, 0.05);

export interface ConnectionTargetResult {
  target?: CanvasNode;
  nearAny: boolean;
}

/** The node a pending connection would join at world point p: inside beats near-handle beats near; ties go to the topmost. */
export function findConnectionTarget(p: Point, k: number, pending: PendingConnection, nodes: readonly CanvasNode[]): ConnectionTargetResult {
  const margin = connectNodeMargin(k);
  const snap = connectSnapRadius(k);
  let best: CanvasNode | undefined;
  let bestPriority = Infinity;
  let nearAny = false;
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    const n = nodes[i];
    const l = n.position.x;
    const t = n.position.y;
    const r = l + n.width;
    const b = t + n.height;
    const inside = p.x >= l && p.x <= r && p.y >= t && p.y <= b;
    const h = connectionHandlePoint(n, pending);
    const nearHandle = Math.hypot(p.x - h.x, p.y - h.y) <= snap;
    const near = p.x >= l - margin && p.x <= r + margin && p.y >= t - margin && p.y <= b + margin;
    if (!inside && !nearHandle && !near) continue;
    nearAny = true;
    if (n.id === pending.nodeId) continue;
    if (!resolveConnectionEnds(pending.nodeId, n.id, nodes, pending.handleType)) continue;
    const priority = inside ? 0 : nearHandle ? 1 : 2;
    if (priority < bestPriority) {
      best = n;
      bestPriority = priority;
    }
  }
  return { target: best, nearAny };
}

export type ConnectOutcome =
  | { kind: 'added'; connections: CanvasConnection[] }
  | { kind: 'duplicate' }
  | { kind: 'refused' }
  | { kind: 'self' };

export function connectNodes(
  pending: PendingConnection,
  targetId: string,
  nodes: readonly CanvasNode[],
  connections: CanvasConnection[],
  newId: () => string,
): ConnectOutcome {
  if (targetId === pending.nodeId) return { kind: 'self' };
  const ends = resolveConnectionEnds(pending.nodeId, targetId, nodes, pending.handleType);
  if (!ends) return { kind: 'refused' };
  if (connections.some((c) => c.fromNodeId === ends.fromNodeId && c.toNodeId === ends.toNodeId)) return { kind: 'duplicate' };
  return { kind: 'added', connections: [...connections, { id: newId(), ...ends }] };
}

// ---- deleting ----

/** Removes nodes, frees the members of removed groups and drops every touching connection. */
export function removeNodes(nodes: readonly CanvasNode[], connections: readonly CanvasConnection[], ids: Iterable<string>) {
  const gone = new Set(ids);
  const remaining: CanvasNode[] = [];
  for (const n of nodes) {
    if (gone.has(n.id)) continue;
    const gid = n.metadata.groupId;
    if (typeof gid === 'string' && gone.has(gid)) {
      const metadata = { ...n.metadata };
      delete metadata.groupId;
      remaining.push({ ...n, metadata });
    } else remaining.push(n);
  }
  return { nodes: remaining, connections: connections.filter((c) => !gone.has(c.fromNodeId) && !gone.has(c.toNodeId)), removed: gone };
}

// ---- resizing ----

export type ResizeCorner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';
export const minNodeWidth = 220;
export const minNodeHeight = 160;

export interface ResizeStart {
  corner: ResizeCorner;
  startLeft: number;
  startTop: number;
  startWidth: number;
  startHeight: number;
  keepRatio: boolean;
  ratio: number;
}

export function resizeRatio(node: CanvasNode): number {
  const w = Number(node.metadata.naturalWidth) || node.width;
  const h = Number(node.metadata.naturalHeight) || node.height || 1;
  return w / h;
}

/** One resize step for a pointer travel of (dx, dy) world units. */
export function resizeStep(s: ResizeStart, dx: number, dy: number): { width: number; height: number; position: Point } {
  const left = s.corner === 'top-left' || s.corner === 'bottom-left';
  const top = s.corner === 'top-left' || s.corner === 'top-right';
  let width = Math.max(minNodeWidth, s.startWidth + (left ? -dx : dx));
  let height = Math.max(minNodeHeight, s.startHeight + (top ? -dy : dy));
  if (s.keepRatio) {
    if (Math.abs(dx) >= Math.abs(dy)) height = width / s.ratio;
    else width = height * s.ratio;
    if (height < minNodeHeight) {
      height = minNodeHeight;
      width = minNodeHeight * s.ratio;
    }
    if (width < minNodeWidth) {
      width = minNodeWidth;
      height = minNodeWidth / s.ratio;
    }
  }
  return {
    width,
    height,
    position: { x: left ? s.startLeft + s.startWidth - width : s.startLeft, y: top ? s.startTop + s.startHeight - height : s.startTop },
  };
}

// ---- curves ----

export const rightMiddle = (n: CanvasNode): Point => ({ x: n.position.x + n.width, y: n.position.y + n.height / 2 });
export const leftMiddle = (n: CanvasNode): Point => ({ x: n.position.x, y: n.position.y + n.height / 2 });

export const connectionControlOffset = (start: Point, end: Point) => Math.max(Math.abs(end.x - start.x) * 0.5, 50);

export function bezierPath(start: Point, end: Point, c: number): string {
  return `M ${start.x} ${start.y} C ${start.x + c} ${start.y}, ${end.x - c} ${end.y}, ${end.x} ${end.y}`;
}

export function connectionPathD(from: CanvasNode, to: CanvasNode): string {
  const s = rightMiddle(from);
  const e = leftMiddle(to);
  return bezierPath(s, e, connectionControlOffset(s, e));
}

/** Whether a connection's curve can reach into the rect; the curve stays inside the box of its control points. */
export function connectionInRect(from: CanvasNode, to: CanvasNode, r: { left: number; top: number; right: number; bottom: number }): boolean {
  const sx = from.position.x + from.width;
  const sy = from.position.y + from.height / 2;
  const ex = to.position.x;
  const ey = to.position.y + to.height / 2;
  const c = Math.max(Math.abs(ex - sx) * 0.5, 50);
  return Math.max(sx + c, ex) > r.left && Math.min(sx, ex - c) < r.right && Math.max(sy, ey) > r.top && Math.min(sy, ey) < r.bottom;
}

export function pendingPathD(node: CanvasNode, handle: PendingConnection, mouse: Point, target?: CanvasNode): string {
  const start = handle.handleType === 'source' ? rightMiddle(node) : target ? rightMiddle(target) : mouse;
  const end = handle.handleType === 'source' ? (target ? leftMiddle(target) : mouse) : leftMiddle(node);
  return bezierPath(start, end, Math.abs(end.x - start.x) / 2);
}

// ---- batches ----

/** Slot of the i-th non-primary batch card, relative to the node's top-left. */
export function batchCardPosition(i: number, n: number, width: number, height: number): Point {
  const c = Math.min(n, 4);
  const r = Math.ceil(n / c);
  const s = i < (r - 1) * c ? i : i + 1;
  return { x: (s % c) * (width + 18), y: (Math.floor(s / c) - r + 1) * (height + 18) };
}
