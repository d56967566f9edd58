// The canvas keyboard map: which key does what, and where keys are left to what the user types
// in. A plain function of the key event; the input hook listens on the window and acts.

export type CanvasKeyAction = 'undo' | 'redo' | 'selectAll' | 'copy' | 'paste' | 'delete' | 'escape';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

const fieldTags = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
const typingAreas = "[contenteditable]:not([contenteditable='false']), [data-canvas-shortcuts-ignore]";
// Toolbars and panels keep wheel zoom out, and keys typed in them too; a button (or a node's
// player) that keeps the focus after its click is not typed in, so the canvas keys work right after it.
const controlsArea = '[data-canvas-no-zoom]';
const pressables = "button, a[href], summary, video, audio, [role='button'], [role='menuitem'], [role='tab'], [role='switch'], [role='checkbox'], [role='radio']";

/** Keys typed into fields, editable text, or areas marked to keep the canvas out, stay there. */
export function keyTargetIgnored(target: EventTarget | null): boolean {
  const el = target as Element | null;
  if (!el || typeof el.closest !== 'function') return false;
  if (fieldTags.has(el.tagName) || (el as HTMLElement).isContentEditable === true || el.closest(typingAreas) !== null) return true;
  return el.closest(controlsArea) !== null && el.closest(pressables) === null;
}

/** The canvas action of a key press, or null when the key is not the canvas's. */
export function canvasKeyAction(e: KeyLike, hasTextSelection: boolean): CanvasKeyAction | null {
  if (keyTargetIgnored(e.target)) return null;
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  // A selected text is copied by the browser, not the nodes.
  if (mod && key === 'c' && hasTextSelection) return null;
  if (mod) {
    if (e.altKey) return null;
    if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
    if (key === 'y') return 'redo';
    if (key === 'a') return 'selectAll';
    if (key === 'c') return 'copy';
    if (key === 'v') return 'paste';
    return null;
  }
  if (key === 'delete' || key === 'backspace') return 'delete';
  if (key === 'escape') return 'escape';
  return null;
}

/**
 * Mod combinations take the key from the browser; Delete and Escape leave it be. Paste keeps it
 * unless nodes were pasted: the paste event it leads to carries the system clipboard's text.
 */
export const cancelsDefault = (action: CanvasKeyAction) => action !== 'delete' && action !== 'escape' && action !== 'paste';
