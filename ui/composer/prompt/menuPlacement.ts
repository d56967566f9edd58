// Where the three mention menus go. Pure boxes in, a position out, so the window edges can be
// checked by tables.
export const menuWidth = 256;
export const menuMaxHeight = 224;
const gap = 6;
const margin = 8;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** A lower bound larger than the upper bound wins, so a menu never leaves the top-left edge. */
export const clampLowFirst = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

/** The composer's menu, inside the composer panel, below its editor. */
export function placeComposerMenu(editor: { offsetLeft: number; offsetTop: number; offsetHeight: number }): { left: number; top: number } {
  return { left: editor.offsetLeft + margin, top: editor.offsetTop + editor.offsetHeight + gap };
}

/** The panel input's menu, fixed at the caret rectangle in a window of the given size. */
export function placePromptMenu(rect: Box | null, win: { width: number; height: number }): { left: number; top: number } {
  const r = rect ?? { left: 16, top: 16, right: 16, bottom: 16 };
  const left = clampLowFirst(r.left, margin, win.width - menuWidth - margin);
  let top = r.bottom + gap;
  const above = r.top - gap - menuMaxHeight;
  if (top + menuMaxHeight > win.height && above >= 0) top = above;
  return { left, top };
}

/** The text area's menu at the "@" (screen point of its line top), within bounds. */
export function placeTextAreaMenu(at: { left: number; top: number }, lineHeight: number, bounds: Box): { left: number; top: number } {
  const left = clampLowFirst(at.left, bounds.left + margin, bounds.right - menuWidth - margin);
  const below = at.top + lineHeight + gap;
  const above = at.top - gap - menuMaxHeight;
  const top = below + menuMaxHeight > bounds.bottom && above >= bounds.top ? above : below;
  return { left, top: clampLowFirst(top, bounds.top + margin, bounds.bottom - menuMaxHeight - margin) };
}

/** The window inset by the margin, the bounds when no dialog holds the text area. */
export const windowBounds = (width: number, height: number): Box => ({ left: margin, top: margin, right: width - margin, bottom: height - margin });

/** Line height for menu placement: the computed one, else 1.4 × the font size, else 20 px. */
export function lineHeightOf(style: { lineHeight: string; fontSize: string }): number {
  const line = parseFloat(style.lineHeight);
  if (Number.isFinite(line) && line > 0) return line;
  const font = parseFloat(style.fontSize);
  return Number.isFinite(font) && font > 0 ? font * 1.4 : 20;
}

/** Hover preview of a reference tile: above it, its right edge on the tile's; below when there is no room above. */
export function placeReferencePreview(tile: Box, win: { width: number; height: number }, previewHeight = 232): { right: number; top?: number; bottom?: number } {
  const right = Math.max(margin, win.width - tile.right);
  return tile.top - margin >= previewHeight ? { right, bottom: win.height - tile.top + margin } : { right, top: tile.bottom + margin };
}
