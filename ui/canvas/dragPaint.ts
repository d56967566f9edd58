// What a node drag paints directly on the page between its press and its drop: the dragged
// views shifted by a transform and copies of their connections' paths, so no frame renders.
import type { CanvasConnection, CanvasNode } from '../canvas-model/types';
import { connectionPathD, type DragStart } from './interactionMath';

/** What a drag moves directly on the page: the dragged views and the paths of their connections. */
export interface DragPaint {
  views: HTMLElement[];
  /** `elements` are a connection's own paths, hidden meanwhile; `shown` the copies drawn instead. */
  paths: Array<{ elements: SVGElement[]; shown: SVGElement[]; from: CanvasNode; to: CanvasNode }>;
  starts: Map<string, DragStart>;
  groups: CanvasNode[];
  movers: CanvasNode[];
}

// The dragged views found once per drag: those mounted now (dragged nodes always are).
export function collectDragPaint(container: HTMLElement | null, initial: DragStart[], nodes: CanvasNode[], connections: CanvasConnection[]): DragPaint {
  const starts = new Map(initial.map((s) => [s.id, s]));
  const world = container?.querySelector('[data-canvas-world]');
  const views: HTMLElement[] = [];
  world?.querySelectorAll<HTMLElement>(':scope > [data-node-id]').forEach((el) => {
    if (starts.has(el.dataset.nodeId ?? '')) views.push(el);
  });
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const overlay = world?.querySelector('[data-drag-connections]');
  const paths: DragPaint['paths'] = [];
  for (const c of connections) {
    if (!starts.has(c.fromNodeId) && !starts.has(c.toNodeId)) continue;
    const from = byId.get(c.fromNodeId);
    const to = byId.get(c.toNodeId);
    const id = CSS.escape(c.id);
    const elements = world ? [...world.querySelectorAll<SVGElement>(`[data-connection-layer] [data-connection-path="${id}"], [data-connection-layer] [data-connection-id="${id}"]`)] : [];
    if (!from || !to || elements.length === 0 || !overlay) continue;
    const shown: SVGElement[] = [];
    for (const el of elements) {
      if (el.hasAttribute('data-connection-path')) {
        const copy = el.cloneNode(false) as SVGElement;
        copy.removeAttribute('data-connection-path');
        overlay.appendChild(copy);
        shown.push(copy);
      }
      el.style.visibility = 'hidden';
    }
    paths.push({ elements, shown, from, to });
  }
  const groups = nodes.filter((n) => n.type === 'group' && !starts.has(n.id));
  const movers = nodes.filter((n) => starts.has(n.id));
  return { views, paths, starts, groups, movers };
}

export const shifted = (p: DragPaint, n: CanvasNode, dx: number, dy: number): CanvasNode => {
  const s = p.starts.get(n.id);
  return s ? { ...n, position: { x: s.x + dx, y: s.y + dy } } : n;
};

// Views lose their shift and paths are drawn from the nodes' state again, which a render
// skips for connections whose ends did not change.
export function clearDragPaint(p: DragPaint, nodes: CanvasNode[]) {
  for (const el of p.views) el.style.transform = '';
  const byId = new Map(nodes.map((n) => [n.id, n]));
  for (const path of p.paths) {
    for (const el of path.shown) el.remove();
    const from = byId.get(path.from.id);
    const to = byId.get(path.to.id);
    if (from && to) {
      const d = connectionPathD(from, to);
      for (const el of path.elements) el.setAttribute('d', d);
    }
    for (const el of path.elements) el.style.visibility = '';
  }
}

export function writeDrag(p: DragPaint, dx: number, dy: number) {
  const transform = `translate(${dx}px, ${dy}px)`;
  for (const el of p.views) el.style.transform = transform;
  for (const path of p.paths) {
    const pathD = connectionPathD(shifted(p, path.from, dx, dy), shifted(p, path.to, dx, dy));
    for (const el of path.shown) el.setAttribute('d', pathD);
  }
}
