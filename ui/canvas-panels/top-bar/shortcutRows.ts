// The rows of the two shortcut dialogs, with the key names of this desktop (Ctrl, not ⌘). A key
// is a fixed text or a catalogue key; the top bar draws each key as a key cap, the zoom bar joins them into one label.
export type ShortcutKey = { text: string } | { key: string };

export interface ShortcutRow {
  keys: ShortcutKey[];
  description: string;
}

const text = (value: string): ShortcutKey => ({ text: value });
const key = (value: string): ShortcutKey => ({ key: value });

export const topBarShortcutRows: readonly ShortcutRow[] = [
  { keys: [text('Ctrl / Space'), key('canvas.shortcut.drag')], description: 'canvas.shortcut.toggleTool' },
  { keys: [key('canvas.shortcut.wheel')], description: 'canvas.shortcut.zoom' },
  { keys: [key('canvas.shortcut.zoomSlider')], description: 'canvas.shortcut.preciseZoom' },
  { keys: [key('canvas.shortcut.drag')], description: 'canvas.shortcut.boxSelect' },
  { keys: [text('Shift / Ctrl'), key('canvas.shortcut.click')], description: 'canvas.shortcut.addSelection' },
  { keys: [text('Ctrl'), text('A')], description: 'canvas.shortcut.selectAll' },
  { keys: [text('Ctrl'), text('C / V')], description: 'canvas.shortcut.copyPaste' },
  { keys: [text('Ctrl'), text('Z')], description: 'canvas.undo' },
  { keys: [text('Ctrl'), text('Shift'), text('Z')], description: 'canvas.redo' },
  { keys: [text('Ctrl'), text('Y')], description: 'canvas.redo' },
  { keys: [text('Delete / Backspace')], description: 'canvas.shortcut.delete' },
  { keys: [text('Esc')], description: 'canvas.shortcut.escape' },
  { keys: [key('canvas.shortcut.dropMedia')], description: 'canvas.shortcut.upload' },
];

export const zoomShortcutRows: readonly ShortcutRow[] = [
  { keys: [text('Ctrl / Space'), key('canvas.shortcut.drag')], description: 'canvas.shortcut.toggleTool' },
  { keys: [key('canvas.shortcut.wheel')], description: 'canvas.shortcut.zoom' },
  { keys: [key('canvas.shortcut.drag')], description: 'canvas.shortcut.boxSelect' },
  { keys: [text('Shift / Ctrl'), key('canvas.shortcut.click')], description: 'canvas.shortcut.addSelection' },
  { keys: [text('Ctrl + C / V')], description: 'canvas.shortcut.copyPasteNodes' },
  { keys: [text('Delete / Backspace')], description: 'canvas.shortcut.delete' },
];

export const shortcutKeyText = (k: ShortcutKey, t: (key: string) => string) => ('text' in k ? k.text : t(k.key));

/** A row's keys as one label: "Ctrl / Space + Drag". */
export const shortcutLabel = (row: ShortcutRow, t: (key: string) => string) => row.keys.map((k) => shortcutKeyText(k, t)).join(' + ');
