// Pure view maths of the canvas surface: conversions, zoom, fly-to, culling, grid, minimap.
import type { CanvasConnection, CanvasNode, Point, ViewTransform } from '../canvas-model/types';
import { connectionInRect } from './interactionMath';

export const minScale = 0.05;
export const maxScale = 5;
export const cullMargin = 280;
export const focusDurationMs = 450;
export const defaultSurfaceSize: Size = { width: 1200, height: 720 };

export interface Size {
  width: number;
  height: number;
}

export const clampScale = (k: number) => Math.min(Math.max(k, minScale), maxScale);

/** `surfaceOrigin` is the surface's top-left in client px. */
export function screenToWorld(sx: number, sy: number, view: ViewTransform, surfaceOrigin: Point = { x: 0, y: 0 }): Point {
  return { x: (sx - surfaceOrigin.x - view.x) / view.k, y: (sy - surfaceOrigin.y - view.y) / view.k };
}

export function worldToScreen(p: Point, view: ViewTransform): Point {
  return { x: p.x * view.k + view.x, y: p.y * view.k + view.y };
}

/** Wheel zoom about the pointer's surface point: the world point under it stays put. */
export function wheelZoom(view: ViewTransform, deltaY: number, px: number, py: number): ViewTransform {
  const factor = 1.1 ** (-deltaY / 100);
  const k = clampScale(view.k * factor);
  const wx = (px - view.x) / view.k;
  const wy = (py - view.y) / view.k;
  return { x: px - wx * k, y: py - wy * k, k };
}

/** Zoom to a value keeping the surface centre fixed. */
export function zoomAboutCentre(view: ViewTransform, value: number, size: Size): ViewTransform {
  const k = clampScale(value);
  const cx = size.width / 2;
  const cy = size.height / 2;
  return { x: cx - ((cx - view.x) / view.k) * k, y: cy - ((cy - view.y) / view.k) * k, k };
}

export function resetTransform(size: Size): ViewTransform {
  return { x: size.width / 2, y: size.height / 2, k: 1 };
}

export function focusTransform(node: Pick<CanvasNode, 'position' | 'width' | 'height'>, size: Size): ViewTransform {
  const fit = Math.min((0.6 * size.width) / node.width, (0.6 * size.height) / node.height);
  const k = Math.min(Math.max(fit, minScale), 1);
  const cx = node.position.x + node.width / 2;
  const cy = node.position.y + node.height / 2;
  return { x: size.width / 2 - cx * k, y: size.height / 2 - cy * k, k };
}

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

/** The fly-to transform `elapsed` ms after the first frame. */
export function focusFrame(from: ViewTransform, to: ViewTransform, elapsed: number): { view: ViewTransform; done: boolean } {
  const t = Math.min(elapsed / focusDurationMs, 1);
  const e = easeOutCubic(t);
  const mix = (a: number, b: number) => a + (b - a) * e;
  return { view: { x: mix(from.x, to.x), y: mix(from.y, to.y), k: mix(from.k, to.k) }, done: t >= 1 };
}

export interface WorldRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * The margin in world units: 280 at 100 % and above, and 280 screen px when zoomed out, so that
 * a pan far out mounts and unmounts nodes as seldom as one at 100 %.
 */
export function cullMarginAt(k: number): number {
  return cullMargin / Math.min(k, 1);
}

export function cullRect(view: ViewTransform, size: Size, margin = cullMarginAt(view.k)): WorldRect {
  const left = -view.x / view.k - margin;
  const top = -view.y / view.k - margin;
  return { left, top, right: left + size.width / view.k + 2 * margin, bottom: top + size.height / view.k + 2 * margin };
}

export function isNodeInRect(node: CanvasNode, r: WorldRect): boolean {
  return node.position.x + node.width > r.left && node.position.x < r.right && node.position.y + node.height > r.top && node.position.y < r.bottom;
}

export function cullNodes(nodes: readonly CanvasNode[], view: ViewTransform, size: Size): CanvasNode[] {
  return nodesInRect(nodes, cullRect(view, size));
}

export function nodesInRect(nodes: readonly CanvasNode[], r: WorldRect): CanvasNode[] {
  return nodes.filter((n) => isNodeInRect(n, r));
}

/** Whether the connection's curve can reach into the rect; never with a missing end. */
function connectionReaches(c: CanvasConnection, nodeById: ReadonlyMap<string, CanvasNode>, r: WorldRect): boolean {
  const from = nodeById.get(c.fromNodeId);
  const to = nodeById.get(c.toNodeId);
  return !!from && !!to && connectionInRect(from, to, r);
}

/** Connections whose curve can reach into the rect; those with a missing end are left out. */
export function cullConnections(connections: readonly CanvasConnection[], nodeById: ReadonlyMap<string, CanvasNode>, r: WorldRect): CanvasConnection[] {
  return connections.filter((c) => connectionReaches(c, nodeById, r));
}

/**
 * A mounted view stays mounted until it is this many cull margins off screen, so that a gesture
 * going back and forth (wheel in and out, a pan to and fro) does not unmount at each settle the
 * views its next step mounts again.
 */
export const keepMarginFactor = 2;

export interface MountedIds {
  nodes: ReadonlySet<string>;
  connections: ReadonlySet<string>;
}

/**
 * The cull for `view` with hysteresis: what its rect holds, and of what is `mounted`, what is
 * still within the wider keeping rect. Items keep the order of the given lists.
 */
export function cullKeeping(
  nodes: readonly CanvasNode[],
  connections: readonly CanvasConnection[],
  nodeById: ReadonlyMap<string, CanvasNode>,
  view: ViewTransform,
  size: Size,
  mounted: MountedIds,
): { nodes: CanvasNode[]; connections: CanvasConnection[] } {
  const cull = cullRect(view, size);
  const keep = cullRect(view, size, cullMarginAt(view.k) * keepMarginFactor);
  const keptNodes = nodes.filter((n) => isNodeInRect(n, cull) || (mounted.nodes.has(n.id) && isNodeInRect(n, keep)));
  const keptConnections = connections.filter(
    (c) => connectionReaches(c, nodeById, cull) || (mounted.connections.has(c.id) && connectionReaches(c, nodeById, keep)),
  );
  return { nodes: keptNodes, connections: keptConnections };
}

// ---- grid ----

export const gridBaseCell = 48;

export interface GridGeometry {
  cell: number;
  offsetX: number;
  offsetY: number;
  dotRadius: number;
}

export function gridGeometry(view: ViewTransform): GridGeometry {
  const cell = gridBaseCell * view.k;
  // JavaScript's % keeps the sign of the dividend, which is what the pattern offset wants.
  return { cell, offsetX: view.x % cell, offsetY: view.y % cell, dotRadius: view.k < 0.12 ? 0.8 : 1.15 };
}

// ---- minimap ----

export const minimapSize: Size = { width: 240, height: 160 };

export interface MinimapBounds {
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  offsetX: number;
  offsetY: number;
}

export function minimapBounds(nodes: readonly CanvasNode[]): MinimapBounds {
  if (nodes.length === 0) return { x: -500, y: -500, width: 1000, height: 1000, scale: 0.16, offsetX: 40, offsetY: 0 };
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const n of nodes) {
    left = Math.min(left, n.position.x);
    top = Math.min(top, n.position.y);
    right = Math.max(right, n.position.x + n.width);
    bottom = Math.max(bottom, n.position.y + n.height);
  }
  const x = left - 500;
  const y = top - 500;
  const width = right - left + 1000;
  const height = bottom - top + 1000;
  const scale = Math.min(minimapSize.width / width, minimapSize.height / height);
  return { x, y, width, height, scale, offsetX: (minimapSize.width - width * scale) / 2, offsetY: (minimapSize.height - height * scale) / 2 };
}

export function worldToMinimap(p: Point, b: MinimapBounds): Point {
  return { x: (p.x - b.x) * b.scale + b.offsetX, y: (p.y - b.y) * b.scale + b.offsetY };
}

export function minimapToWorld(p: Point, b: MinimapBounds): Point {
  return { x: (p.x - b.offsetX) / b.scale + b.x, y: (p.y - b.offsetY) / b.scale + b.y };
}

export function minimapViewRect(view: ViewTransform, size: Size, b: MinimapBounds) {
  const tl = worldToMinimap({ x: -view.x / view.k, y: -view.y / view.k }, b);
  return {
    x: tl.x,
    y: tl.y,
    width: Math.max((size.width / view.k) * b.scale, 4),
    height: Math.max((size.height / view.k) * b.scale, 4),
  };
}

/** Recentres the view on the world point under a minimap point. */
export function recentreOn(world: Point, view: ViewTransform, size: Size): ViewTransform {
  return { x: size.width / 2 - world.x * view.k, y: size.height / 2 - world.y * view.k, k: view.k };
}

/**
 * True when the live view has come so near the edge of the area culled for `culled` that
 * nodes about to show may not be mounted; until then a gesture can skip re-culling. `slack`
 * (world units) is how much of the margin may be used up first.
 */
export function needsRecull(culled: ViewTransform, live: ViewTransform, size: Size, slack = cullMarginAt(culled.k) / 2): boolean {
  const mounted = cullRect(culled, size);
  const left = -live.x / live.k;
  const top = -live.y / live.k;
  const right = left + size.width / live.k;
  const bottom = top + size.height / live.k;
  return left < mounted.left + slack || top < mounted.top + slack || right > mounted.right - slack || bottom > mounted.bottom - slack;
}

/**
 * True when every node and connection that the cull of `live` keeps is among the mounted ones:
 * re-culling for that view would mount nothing, so a gesture need not render the page for it.
 */
export function mountedCovers(
  live: ViewTransform,
  size: Size,
  nodes: readonly CanvasNode[],
  connections: readonly CanvasConnection[],
  nodeById: ReadonlyMap<string, CanvasNode>,
  mounted: { nodes: ReadonlySet<CanvasNode>; connections: ReadonlySet<CanvasConnection> },
): boolean {
  const r = cullRect(live, size);
  for (const n of nodes) if (!mounted.nodes.has(n) && isNodeInRect(n, r)) return false;
  return connections.every((c) => mounted.connections.has(c) || !connectionReaches(c, nodeById, r));
}

// ---- far-out drawing ----

/**
 * Below this zoom a node's small chrome (28 px icons, handles, corners) comes out at under 3
 * screen px: handles and corners are left out and placeholders draw as flat marks of the same
 * place and weight, one background each instead of an icon and a label.
 */
export const farScale = 0.1;

export const isFarView = (k: number) => k < farScale;

// ---- legibility of loading and error states ----

/** Sizes are divided by max(k, 0.18) in steps of this ratio, so most zoom frames restyle nothing. */
export const legibilityRatio = 1.15;
export const legibilityFloor = 0.18;
export const legibilitySteps = Math.ceil(Math.log(1 / legibilityFloor) / Math.log(legibilityRatio));

/**
 * The step for a zoom: the divisor of step i is max(ratio^-i, 0.18), the largest step value
 * not above max(k, 0.18), so the text is never drawn smaller on screen than its base size.
 */
export function legibilityStep(k: number): number {
  const s = Math.max(k, legibilityFloor);
  if (s >= 1) return 0;
  // A hair of tolerance keeps k exactly on a step value on that step.
  return Math.min(Math.ceil(Math.log(1 / s) / Math.log(legibilityRatio) - 1e-9), legibilitySteps);
}

/** The factor that step i multiplies base sizes by (1 / the step's divisor). */
export function legibilityScale(step: number): number {
  return 1 / Math.max(legibilityRatio ** -step, legibilityFloor);
}
