// The page's one dialog at a time. Each kind names the node it serves; a new dialog adds its kind
// to the union and its view to the dialogs slot or the default dialogs, nothing else.
import type { CanvasNode } from '../canvas-model/types';

export type CanvasDialog =
  | { kind: 'imagePreview'; nodeId: string; imageId?: string }
  | { kind: 'superResolve'; nodeId: string }
  | { kind: 'nodeInfo'; nodeId: string }
  // Drawn by the node toolbar, which holds the working copy; the page only knows it is open.
  | { kind: 'quickTools'; nodeId: string }
  // The image editors, drawn by the dialogs slot over the node's picture.
  | { kind: EditorDialogKind; nodeId: string };

export const editorDialogKinds = ['crop', 'split', 'upscale', 'maskEdit', 'angle'] as const;
export type EditorDialogKind = (typeof editorDialogKinds)[number];

export function isEditorDialog(dialog: CanvasDialog | null): dialog is { kind: EditorDialogKind; nodeId: string } {
  return dialog !== null && (editorDialogKinds as readonly string[]).includes(dialog.kind);
}

export type CanvasDialogKind = CanvasDialog['kind'];

/** The dialog of one kind, narrowed, when it is the open one. */
export function dialogOfKind<K extends CanvasDialogKind>(dialog: CanvasDialog | null, kind: K): Extract<CanvasDialog, { kind: K }> | null {
  return dialog?.kind === kind ? (dialog as Extract<CanvasDialog, { kind: K }>) : null;
}

/** Whether an open dialog serves one of the given nodes (those go when the nodes go). */
export function dialogNamesAny(dialog: CanvasDialog | null, ids: ReadonlySet<string>): boolean {
  return dialog !== null && ids.has(dialog.nodeId);
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** What the image preview shows: the batch image with that id, else the node's own image. */
export function imagePreviewSource(node: CanvasNode | undefined, imageId?: string): string {
  if (!node) return '';
  if (imageId) {
    const images = Array.isArray(node.metadata.images) ? (node.metadata.images as { id?: unknown; content?: unknown }[]) : [];
    const item = images.find((i) => i && i.id === imageId);
    if (item) return text(item.content);
  }
  return text(node.metadata.content);
}

export function imagePreviewDialog(nodeId: string, imageId?: string): CanvasDialog {
  return imageId ? { kind: 'imagePreview', nodeId, imageId } : { kind: 'imagePreview', nodeId };
}
