// Editor shortcuts are taken before any other handler on the page, except in text fields.
import { useEffect, useRef } from 'react';

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.matches('input, textarea, select') || target.isContentEditable;
}

export type HistoryKey = 'undo' | 'redo' | 'delete' | null;

/** Ctrl/Cmd+Z undo, Ctrl/Cmd+Shift+Z or Ctrl/Cmd+Y redo, Delete/Backspace delete (when asked for). */
export function historyKeyOf(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>, withDelete: boolean): HistoryKey {
  const mod = (e.ctrlKey || e.metaKey) && !e.altKey;
  const key = e.key.toLowerCase();
  if (mod && key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (mod && key === 'y' && !e.shiftKey) return 'redo';
  if (withDelete && !mod && (e.key === 'Delete' || e.key === 'Backspace')) return 'delete';
  return null;
}

/** While open, a capture-phase window listener that consumes the editor's keys. */
export function useEditorKeys(open: boolean, withDelete: boolean, onKey: (key: Exclude<HistoryKey, null>) => void) {
  const handler = useRef(onKey);
  handler.current = onKey;
  useEffect(() => {
    if (!open) return;
    const down = (e: KeyboardEvent) => {
      if (isTypingTarget(e.target)) return;
      const key = historyKeyOf(e, withDelete);
      if (!key) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      handler.current(key);
    };
    window.addEventListener('keydown', down, true);
    return () => window.removeEventListener('keydown', down, true);
  }, [open, withDelete]);
}
