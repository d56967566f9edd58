// Where a settings button's floating panel stands: above the button, inside the window's margins.

export const settingsPopoverWidth = 356;
export const windowMargin = 12;
const gap = 8;

export interface ButtonRect {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface PopoverPlacement {
  left: number;
  /** Distance of the panel's bottom edge from the window's bottom (opening above), or … */
  bottom?: number;
  /** … of its top edge from the window's top (opening below). */
  top?: number;
  maxHeight: number;
  below: boolean;
}

/**
 * The panel opens above its button, its left edge clamped into the window's margins, no higher
 * than max(260, top − 24). When the content cannot fit above without passing the window's top
 * edge and there is more room below, it opens below instead, so the top of the form stays in reach.
 */
export function placeSettingsPopover(
  rect: ButtonRect,
  placement: 'topLeft' | 'topRight',
  view: { width: number; height: number },
  contentHeight = 0,
): PopoverPlacement {
  const wanted = placement === 'topRight' ? rect.right - settingsPopoverWidth : rect.left;
  const left = Math.max(windowMargin, Math.min(wanted, view.width - settingsPopoverWidth - windowMargin));
  const roomAbove = rect.top - gap - windowMargin;
  const roomBelow = view.height - rect.bottom - gap - windowMargin;
  const needed = Math.min(contentHeight, Math.max(260, rect.top - 24));
  if (needed > roomAbove && roomBelow > roomAbove) {
    return { left, top: rect.bottom + gap, maxHeight: Math.max(0, roomBelow), below: true };
  }
  // Never past the top edge: the 260 px floor gives way to the room there is.
  return { left, bottom: view.height - rect.top + gap, maxHeight: Math.min(Math.max(260, rect.top - 24), Math.max(0, roomAbove)), below: false };
}
