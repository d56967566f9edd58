// Where a new node goes when the place it was given is taken: the nearest free place further in
// the direction it was placed, so that results, derived nodes, pastes and drops never cover a
// node that stands there. One rule for every path that adds nodes.
import type { CanvasNode, Rect } from './types';

/** Unit steps on each axis: 1, -1 or 0. */
export interface PlacementDirection {
  x: -1 | 0 | 1;
  y: -1 | 0 | 1;
}

export interface PlacementRule {
  direction: PlacementDirection;
  /** Distance kept from the node that is stepped past. */
  gap: number;
  /**
   * "past": each step jumps just past the nodes in the way; "size": each step is the block's own
   * extent plus the gap, so that blocks placed one after another line up.
   */
  step?: 'past' | 'size';
}

/** Results and derived nodes stand right of their source. */
export const rightward: PlacementRule = { direction: { x: 1, y: 0 }, gap: 96 };
/** Captured frames go down the column right of their video, each by its own height. */
export const downward: PlacementRule = { direction: { x: 0, y: 1 }, gap: 24, step: 'size' };
/** Pastes and dropped files go on down and right, the way several dropped files fan out. */
export const diagonal: PlacementRule = { direction: { x: 1, y: 1 }, gap: 40 };

type Box = Pick<CanvasNode, 'position' | 'width' | 'height'>;

const rectOf = (b: Box): Rect => ({ left: b.position.x, top: b.position.y, right: b.position.x + b.width, bottom: b.position.y + b.height });

/** Touching edges do not overlap. */
export const rectsOverlap = (a: Rect, b: Rect) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

const moved = (r: Rect, d: PlacementDirection, t: number): Rect => ({
  left: r.left + d.x * t,
  right: r.right + d.x * t,
  top: r.top + d.y * t,
  bottom: r.bottom + d.y * t,
});

/** How far along the direction `box` must go to stand clear of `other`, the gap past it. */
function distancePast(box: Rect, other: Rect, { direction: d, gap }: PlacementRule): number {
  const needs: number[] = [];
  if (d.x > 0) needs.push(other.right + gap - box.left);
  if (d.x < 0) needs.push(box.right - other.left + gap);
  if (d.y > 0) needs.push(other.bottom + gap - box.top);
  if (d.y < 0) needs.push(box.bottom - other.top + gap);
  return Math.min(...needs);
}

/**
 * How far the boxes, moved together, go along the rule's direction until none overlaps an
 * obstacle: 0 when the given place is free. Each step passes every obstacle in the way, and an
 * obstacle once passed stays behind, so the search ends.
 */
export function freeDistance(boxes: readonly Rect[], obstacles: readonly Rect[], rule: PlacementRule): number {
  if (rule.direction.x === 0 && rule.direction.y === 0) return 0;
  if (rule.step === 'size') return sizeSteps(boxes, obstacles, rule);
  let t = 0;
  for (let round = 0; round <= obstacles.length; round += 1) {
    let next = t;
    for (const box of boxes) {
      const at = moved(box, rule.direction, t);
      for (const other of obstacles) if (rectsOverlap(at, other)) next = Math.max(next, distancePast(box, other, rule));
    }
    if (next === t) return t;
    t = next;
  }
  return t;
}

/** Steps of the block's own extent (the larger where it moves on both axes) until it is free. */
function sizeSteps(boxes: readonly Rect[], obstacles: readonly Rect[], rule: PlacementRule): number {
  const d = rule.direction;
  const width = Math.max(...boxes.map((b) => b.right)) - Math.min(...boxes.map((b) => b.left));
  const height = Math.max(...boxes.map((b) => b.bottom)) - Math.min(...boxes.map((b) => b.top));
  const stride = Math.max(d.x !== 0 ? width : 0, d.y !== 0 ? height : 0) + rule.gap;
  const blocked = (t: number) => boxes.some((box) => obstacles.some((other) => rectsOverlap(moved(box, d, t), other)));
  let t = 0;
  // Every step moves by at least the gap, so the block passes the furthest obstacle in time.
  const furthest = obstacles.reduce((m, o) => Math.max(m, Math.abs(o.left), Math.abs(o.right), Math.abs(o.top), Math.abs(o.bottom)), 0);
  while (blocked(t) && t <= furthest * 2 + stride * (obstacles.length + 1) + Math.max(width, height) * 4) t += stride;
  return t;
}

/**
 * The new nodes moved as one block to the nearest free place from where they were given.
 * Groups are frames that hold nodes, so they are in the way only of a block that holds a group.
 */
export function placeClear<T extends Box & { id: string; type: string }>(placed: readonly T[], nodes: readonly CanvasNode[], rule: PlacementRule): T[] {
  if (placed.length === 0) return [...placed];
  const ids = new Set(placed.map((n) => n.id));
  const holdsGroup = placed.some((n) => n.type === 'group');
  const obstacles = nodes.filter((n) => !ids.has(n.id) && (holdsGroup || n.type !== 'group')).map(rectOf);
  const t = freeDistance(placed.map(rectOf), obstacles, rule);
  if (t === 0) return [...placed];
  const { x, y } = rule.direction;
  return placed.map((n) => ({ ...n, position: { x: n.position.x + x * t, y: n.position.y + y * t } }));
}

/** One new node at the nearest free place. */
export const placeNodeClear = <T extends Box & { id: string; type: string }>(node: T, nodes: readonly CanvasNode[], rule: PlacementRule): T => placeClear([node], nodes, rule)[0];
