// What the canvas toolbar shows for a given state: its buttons and dividers in order, which
// popover is open, and which registered node types it offers as extension nodes.
import { builtinOwner, type NodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { CanvasTool } from '../../canvas/CanvasViewport';

export type ToolbarPopover = 'extensions' | 'appearance';

export type ToolbarItemId =
  | 'tool-select'
  | 'tool-pan'
  | 'tool-undo'
  | 'tool-redo'
  | 'tool-text'
  | 'tool-image'
  | 'tool-video'
  | 'tool-audio'
  | 'tool-config'
  | 'tool-group'
  | 'tool-extensions'
  | 'tool-upload'
  | 'tool-style'
  | 'tool-delete'
  | 'tool-clear';

export interface ToolbarButton {
  kind: 'button';
  id: ToolbarItemId;
  labelKey: string;
  pressed?: boolean;
  disabled?: boolean;
  danger?: boolean;
}

export type ToolbarEntry = ToolbarButton | { kind: 'divider'; key: string };

export interface ToolbarState {
  canvasTool: CanvasTool;
  canUndo: boolean;
  canRedo: boolean;
  selectedCount: number;
  hasExtensions: boolean;
  openPopover: ToolbarPopover | null;
}

const button = (id: ToolbarItemId, labelKey: string, extra: Partial<ToolbarButton> = {}): ToolbarButton => ({ kind: 'button', id, labelKey, ...extra });
const divider = (key: string): ToolbarEntry => ({ kind: 'divider', key });

export function canvasToolbarEntries(s: ToolbarState): ToolbarEntry[] {
  const entries: ToolbarEntry[] = [
    s.canvasTool === 'select' ? button('tool-select', 'canvas.toolbar.select', { pressed: true }) : button('tool-pan', 'canvas.toolbar.pan', { pressed: true }),
    button('tool-undo', 'canvas.undo', { disabled: !s.canUndo }),
    button('tool-redo', 'canvas.redo', { disabled: !s.canRedo }),
    divider('add'),
    button('tool-text', 'canvas.toolbar.text'),
    button('tool-image', 'canvas.toolbar.image'),
    button('tool-video', 'canvas.toolbar.video'),
    button('tool-audio', 'canvas.toolbar.audio'),
    button('tool-config', 'canvas.toolbar.config'),
    button('tool-group', 'canvas.toolbar.group'),
  ];
  if (s.hasExtensions) entries.push(button('tool-extensions', 'canvas.toolbar.extensions', { pressed: s.openPopover === 'extensions' }));
  entries.push(button('tool-upload', 'canvas.toolbar.upload'), divider('style'), button('tool-style', 'canvas.toolbar.appearance', { pressed: s.openPopover === 'appearance' }));
  if (s.selectedCount > 0) entries.push(divider('delete'), button('tool-delete', 'canvas.deleteSelected', { danger: true }));
  entries.push(divider('clear'), button('tool-clear', 'canvas.toolbar.clear', { danger: true }));
  return entries;
}

/** The accessible name and tooltip of a button. */
export const toolbarItemLabel = (item: ToolbarButton, t: (key: string) => string) => t(item.labelKey);

/** Opening one popover closes the other; pressing the open one's button closes it. */
export const togglePopover = (open: ToolbarPopover | null, which: ToolbarPopover): ToolbarPopover | null => (open === which ? null : which);

const kindOrder = ['text', 'image', 'video', 'audio', 'config', 'group'];
const kindRank = (type: string) => {
  const i = kindOrder.indexOf(type);
  return i < 0 ? kindOrder.length : i;
};

/**
 * Types a create menu offers: every registered one not opted out; the six kinds first, in the
 * order people look for them, then the others in registry order.
 */
export const creatableNodeTypes = (definitions: readonly NodeTypeDefinition[]) =>
  definitions.filter((d) => d.showInCreateMenu !== false).sort((a, b) => kindRank(a.type) - kindRank(b.type));

/** The toolbar's extension nodes: the creatable types that a plug-in, not the canvas, owns. */
export const extensionNodeTypes = (definitions: readonly NodeTypeDefinition[], ownerOf: (type: string) => string) =>
  creatableNodeTypes(definitions).filter((d) => ownerOf(d.type) !== builtinOwner);

/** Where a popover centres: on its button, or mid-container while the button has no position yet. */
export const popoverCentre = (anchorCenterX: number, containerWidth: number) => (anchorCenterX === 0 ? containerWidth / 2 : anchorCenterX);
