// The canvas page's keyboard map: Escape ends the reference selection, else closes the open
// dialog; Ctrl/Cmd+Z and +Y step through the history, Delete and Backspace remove the selection. Keys typed into fields (or
// anything marked `data-canvas-shortcuts-ignore`) are left alone. The full map plugs in here.
import { useEffect } from 'react';

import type { EditingState } from './useEditingState';
import type { NodeCommands } from './useNodeCommands';
import type { PageSession } from './usePageSession';
import type { ReferenceSelection } from './useReferenceSelection';

export function useKeyboardMap(
  { referenceTargetRef, selectedNodeIdsRef, selectedConnectionId, dialog, setDialog }: EditingState,
  session: PageSession,
  { deleteNodes, deleteConnection }: NodeCommands,
  { endReferenceSelection }: ReferenceSelection,
) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && referenceTargetRef.current) {
        e.preventDefault();
        e.stopImmediatePropagation();
        endReferenceSelection();
        return;
      }
      if (dialog) {
        // The canvas behind an open dialog takes no shortcuts; Escape closes the dialog.
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopImmediatePropagation();
          setDialog(null);
        }
        return;
      }
      const el = e.target as HTMLElement | null;
      if (el && (el.closest?.('[data-canvas-shortcuts-ignore]') || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName) || el.isContentEditable)) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.altKey && e.key.toLowerCase() === 'z') {
        e.preventDefault();
        if (e.shiftKey) session.redo();
        else session.undo();
      } else if (mod && !e.altKey && e.key.toLowerCase() === 'y') {
        e.preventDefault();
        session.redo();
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        if (selectedNodeIdsRef.current.size > 0) deleteNodes(selectedNodeIdsRef.current);
        else if (selectedConnectionId) deleteConnection(selectedConnectionId);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });
}
