// The page's keyboard map, clipboards, file picker and file drops, over the page api. The page
// calls this once and renders the hidden file input it returns.
import { App as AntdApp } from 'antd';
import { useEffect, useRef, type DragEvent, type MutableRefObject } from 'react';

import { isInDesktopShell } from '../../shell/bridge';
import type { CanvasPageApi } from '../pageApi';
import { createCanvasInput, shellReadFailure, type UploadTarget } from './canvasInput';
import { mediaFilesOf, uploadAccept } from './fileTypes';
import { cancelsDefault, canvasKeyAction, keyTargetIgnored } from './keyboardMap';
import { subscribeShellDragDrop } from './shellDrop';

/**
 * What Escape ends when no reference is being picked (that comes first, even inside fields) and
 * no page dialog is open (Escape closes it), in order; the first step that handles the key stops it.
 */
const escapeSteps: Array<(api: CanvasPageApi) => boolean> = [
  (api) => {
    api.clearTransient('escape');
    return true;
  },
];

const hasTextSelection = () => (window.getSelection?.()?.toString() ?? '') !== '';

export function useCanvasInput(apiRef: MutableRefObject<CanvasPageApi>, uploadPickerRef: MutableRefObject<(targetNodeId?: string) => void>) {
  const { message } = AntdApp.useApp();
  const notices = useRef(message);
  notices.current = message;
  const inputRef = useRef<HTMLInputElement | null>(null);
  const targetRef = useRef<UploadTarget>({});
  const opsRef = useRef<ReturnType<typeof createCanvasInput> | null>(null);
  if (!opsRef.current) {
    opsRef.current = createCanvasInput(
      () => apiRef.current,
      () => ({
        success: (text) => void notices.current.success(text),
        error: (text) => void notices.current.error(text),
        warning: (text) => void notices.current.warning(text),
      }),
    );
  }
  const ops = opsRef.current;

  uploadPickerRef.current = (targetNodeId) => {
    targetRef.current = { nodeId: targetNodeId };
    inputRef.current?.click();
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const api = apiRef.current;
      // Ending a reference pick wins over everything, even inside fields.
      if (e.key === 'Escape' && api.isSelectingReference) {
        e.preventDefault();
        e.stopImmediatePropagation();
        api.endReferenceSelection();
        return;
      }
      if (api.dialog) {
        // The canvas behind an open dialog takes no shortcuts; Escape closes the dialog.
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopImmediatePropagation();
          api.closeDialog();
        }
        return;
      }
      const action = canvasKeyAction(e, hasTextSelection());
      if (!action) return;
      if (cancelsDefault(action)) e.preventDefault();
      switch (action) {
        case 'undo':
          api.undo();
          break;
        case 'redo':
          api.redo();
          break;
        case 'selectAll':
          api.setSelectedNodeIds(new Set(api.nodes.map((n) => n.id)));
          api.clearTransient('selection');
          break;
        case 'copy':
          ops.copySelectionToClipboard();
          break;
        case 'paste':
          // Nodes pasted end the key here; otherwise its paste event brings the system clipboard.
          if (ops.pasteClipboardNodes()) e.preventDefault();
          break;
        case 'delete':
          if (api.selectedNodeIds.size > 0) api.deleteNodes(api.selectedNodeIds);
          else if (api.selectedConnectionId) api.deleteConnection(api.selectedConnectionId);
          break;
        case 'escape':
          escapeSteps.some((step) => step(api));
          break;
      }
    };
    // Outside fields the web view enables its paste command only when beforepaste is cancelled.
    // The paste goes to where the selection is, which a select-all leaves outside a dialog that
    // holds the focus: the focused element keeps the canvas out too.
    const canvasPaste = (e: Event) => !apiRef.current.dialog && !keyTargetIgnored(e.target) && !keyTargetIgnored(document.activeElement);
    const onBeforePaste = (e: Event) => {
      if (canvasPaste(e)) e.preventDefault();
    };
    const onPaste = (e: ClipboardEvent) => {
      if (!canvasPaste(e)) return;
      e.preventDefault();
      void ops.pasteClipboardData(e.clipboardData);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('beforepaste', onBeforePaste);
    window.addEventListener('paste', onPaste);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('beforepaste', onBeforePaste);
      window.removeEventListener('paste', onPaste);
    };
  }, []);

  useEffect(() => {
    if (!isInDesktopShell()) return;
    return subscribeShellDragDrop({
      screenToWorld: (x, y) => apiRef.current.screenToWorld(x, y),
      placeFiles: (files, point) => ops.placeFiles(files, point),
      error: (text) => void notices.current.error(text),
      warning: (text) => void notices.current.warning(text),
      readFailure: shellReadFailure,
    });
  }, []);

  const dropFilesOnCanvas = (e: DragEvent<HTMLElement>) => {
    e.preventDefault();
    const files = mediaFilesOf(e.dataTransfer?.files);
    if (files.length === 0) return;
    void ops.placeFiles(files, apiRef.current.screenToWorld(e.clientX, e.clientY));
  };

  const fileInput = (
    <input
      ref={inputRef}
      type="file"
      multiple
      accept={uploadAccept}
      data-canvas-upload-input
      className="hidden"
      onChange={(e) => {
        const input = e.currentTarget;
        const files = Array.from(input.files ?? []);
        const target = targetRef.current;
        // Forgotten and reset at once, so the same file can be chosen again.
        targetRef.current = {};
        input.value = '';
        void ops.placeUploadedFiles(files, target);
      }}
    />
  );

  return { ...ops, dropFilesOnCanvas, fileInput };
}
