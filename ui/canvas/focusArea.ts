// Where a focused node goes: the part of the surface that the floating bars leave free, and the
// view that fits the node and its open panel into it.
import type { CanvasNode, ViewTransform } from '../canvas-model/types';
import { focusTransform, type Size } from './viewportMath';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Bars in client px by the edge they hang from. */
export interface EdgeBars {
  top: readonly Box[];
  bottom: readonly Box[];
  left: readonly Box[];
}

/** Room kept between the focused content and a bar. */
export const barClearance = 12;

/** Below this a panel's fields and send button are too small to use, so a tall panel is not shrunk further. */
export const panelReadableScale = 0.75;

const overlaps = (a: Box, b: Box) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

/**
 * The free area in surface px: the surface less what the bars over it cover, with a clearance.
 * Bars outside the surface (a side panel beside it, a hidden bar of no size) take nothing.
 */
export function freeArea(surface: Box, bars: EdgeBars): Box {
  const over = (list: readonly Box[]) => list.filter((b) => b.right > b.left && b.bottom > b.top && overlaps(b, surface));
  const top = Math.max(surface.top, ...over(bars.top).map((b) => b.bottom + barClearance));
  const bottom = Math.min(surface.bottom, ...over(bars.bottom).map((b) => b.top - barClearance));
  const left = Math.max(surface.left, ...over(bars.left).map((b) => b.right + barClearance));
  // Bars that meet leave no room; the surface itself is then the best there is.
  if (bottom - top < 40 || surface.right - left < 40) return { left: 0, top: 0, right: surface.right - surface.left, bottom: surface.bottom - surface.top };
  return { left: left - surface.left, top: top - surface.top, right: surface.right - surface.left, bottom: bottom - surface.top };
}

/** A node's open panel in world units: below the node by `gap`, `width` wide and centred on it. */
export interface PanelExtent {
  gap: number;
  width: number;
  height: number;
}

/**
 * The fly-to target: the zoom of the plain fit (never above 1), lowered so that the node, what
 * stands above it and its panel fit the free area, but not below the readable scale; centred in the area, or, when they
 * still do not fit, with the panel's top kept in view and as much of the panel below it as fits.
 */
export function focusInArea(
  node: Pick<CanvasNode, 'position' | 'width' | 'height'>,
  panel: PanelExtent | null,
  size: Size,
  area: Box,
  /** Screen px above the node that go with it (its title and toolbar). */
  above = 0,
): ViewTransform {
  const plain = focusTransform(node, size).k;
  const extra = panel ? panel.gap + panel.height : 0;
  const contentWidth = Math.max(node.width, panel?.width ?? 0);
  const contentHeight = node.height + extra;
  const areaWidth = area.right - area.left;
  const areaHeight = area.bottom - area.top;
  const fit = Math.min(areaWidth / contentWidth, (areaHeight - above) / contentHeight);
  const k = panel ? Math.min(plain, Math.max(fit, Math.min(plain, panelReadableScale))) : Math.min(plain, Math.max(fit, 0.05));
  const x = (area.left + area.right) / 2 - (node.position.x + node.width / 2) * k;
  const top = node.position.y * k;
  const height = contentHeight * k + above;
  if (height <= areaHeight || !panel) return { x, y: area.top + (areaHeight - height) / 2 + above - top, k };
  // Too tall: the content's bottom on the area's bottom, unless that hides the panel's top.
  const panelTop = (node.position.y + node.height + panel.gap) * k;
  const y = Math.max(area.bottom - (top + height), area.top - panelTop);
  return { x, y, k };
}
