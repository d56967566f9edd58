// A press elsewhere in a form (or outside its popover) first takes the focus from a field, so
// that a field committing on blur commits before anything else happens.
import type { PointerEvent as ReactPointerEvent } from 'react';

const fieldSelector = 'input, textarea, [contenteditable="true"]';

/** Blurs the focused field inside `root`; true when there was one. */
export function blurFocusedField(root: Element | null): boolean {
  const active = root?.ownerDocument.activeElement;
  if (!root || !(active instanceof HTMLElement) || !root.contains(active) || !active.matches(fieldSelector)) return false;
  active.blur();
  return true;
}

/** For a form's capture-phase press: a press on anything but a field commits the focused one. */
export function blurFocusedFieldOnPress(e: ReactPointerEvent<HTMLElement>): void {
  const target = e.target as Element | null;
  if (target?.closest?.(fieldSelector)) return;
  blurFocusedField(e.currentTarget);
}
