// The rows of the top bar's canvas menu, in order, with the action each one calls.
export type CanvasMenuAction = 'onHome' | 'docs' | 'onProjects' | 'onCreateProject' | 'onDeleteProject' | 'onImportImage' | 'onExportProject' | 'onUndo' | 'onRedo';

export type CanvasMenuRow =
  | { kind: 'item'; key: string; labelKey: string; action: CanvasMenuAction; danger?: boolean; disabled?: boolean; hint?: string }
  | { kind: 'divider'; key: string };

export function canvasMenuRows({ canUndo, canRedo }: { canUndo: boolean; canRedo: boolean }): CanvasMenuRow[] {
  return [
    { kind: 'item', key: 'home', labelKey: 'canvas.home', action: 'onHome' },
    { kind: 'item', key: 'docs', labelKey: 'canvas.docs', action: 'docs' },
    { kind: 'item', key: 'projects', labelKey: 'canvas.projects', action: 'onProjects' },
    { kind: 'divider', key: 'd1' },
    { kind: 'item', key: 'new', labelKey: 'canvas.create', action: 'onCreateProject' },
    { kind: 'item', key: 'delete', labelKey: 'canvas.deleteCurrent', action: 'onDeleteProject', danger: true },
    { kind: 'divider', key: 'd2' },
    { kind: 'item', key: 'import', labelKey: 'canvas.importAsset', action: 'onImportImage' },
    { kind: 'item', key: 'export', labelKey: 'canvas.exportCurrent', action: 'onExportProject' },
    { kind: 'divider', key: 'd3' },
    { kind: 'item', key: 'undo', labelKey: 'canvas.undo', action: 'onUndo', disabled: !canUndo, hint: 'Ctrl+Z' },
    { kind: 'item', key: 'redo', labelKey: 'canvas.redo', action: 'onRedo', disabled: !canRedo, hint: 'Ctrl+Shift+Z / Ctrl+Y' },
  ];
}
