import { describe, expect, it } from 'vitest';

import enUS from '../../app/i18n/en-US';
import zhCN from '../../app/i18n/zh-CN';
import { canvasMenuRows } from './canvasMenuItems';
import { shortcutLabel, topBarShortcutRows, zoomShortcutRows, type ShortcutRow } from './shortcutRows';

const lookup = (tree: unknown) => (key: string) => {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], tree);
  if (typeof value !== 'string') throw new Error(`no text for ${key}`);
  return value;
};
const shown = (rows: readonly ShortcutRow[], tree: unknown) => rows.map((row) => [shortcutLabel(row, lookup(tree)), lookup(tree)(row.description)]);

describe('the shortcut dialogs', () => {
  it('the top bar lists its thirteen rows in English', () => {
    expect(shown(topBarShortcutRows, enUS)).toEqual([
      ['Ctrl / Space + Drag', 'Temporarily switch Select / Move'],
      ['Mouse wheel', 'Zoom canvas'],
      ['Zoom slider', 'Adjust zoom precisely'],
      ['Drag', 'Select multiple nodes'],
      ['Shift / Ctrl + Click', 'Add nodes to selection'],
      ['Ctrl + A', 'Select all nodes'],
      ['Ctrl + C / V', 'Copy/paste nodes or paste clipboard text/images'],
      ['Ctrl + Z', 'Undo'],
      ['Ctrl + Shift + Z', 'Redo'],
      ['Ctrl + Y', 'Redo'],
      ['Delete / Backspace', 'Delete selection'],
      ['Esc', 'Clear selection and close overlays'],
      ['Drop images/videos/audio', 'Upload to canvas'],
    ]);
  });

  it('the zoom bar lists its six rows in Chinese', () => {
    expect(shown(zoomShortcutRows, zhCN)).toEqual([
      ['Ctrl / Space + 拖动', '临时切换选择 / 移动'],
      ['滚轮', '缩放画布'],
      ['拖动', '框选多个节点'],
      ['Shift / Ctrl + 点击', '追加选择节点'],
      ['Ctrl + C / V', '复制 / 粘贴节点'],
      ['Delete / Backspace', '删除选中'],
    ]);
  });

  it.each([
    ['en-US', enUS],
    ['zh-CN', zhCN],
  ])('every key and description has a text in %s', (_lang, tree) => {
    for (const rows of [topBarShortcutRows, zoomShortcutRows]) expect(() => shown(rows, tree)).not.toThrow();
  });

  it.each([
    ['en-US', enUS],
    ['zh-CN', zhCN],
  ])('hints in %s name the keys of this desktop, not those of a Mac', (_lang, tree) => {
    const hints = [
      ...[topBarShortcutRows, zoomShortcutRows].flatMap((rows) => shown(rows, tree).flat()),
      ...canvasMenuRows({ canUndo: true, canRedo: true }).flatMap((r) => (r.kind === 'item' && r.hint ? [r.hint] : [])),
      ...Object.values((tree as { canvas: { editors: Record<string, unknown> } }).canvas.editors).filter((v): v is string => typeof v === 'string'),
    ];
    expect(hints.filter((h) => /⌘|⇧|⌥|Cmd/.test(h))).toEqual([]);
    expect(canvasMenuRows({ canUndo: true, canRedo: true }).flatMap((r) => (r.kind === 'item' && r.hint ? [r.hint] : []))).toEqual([
      'Ctrl+Z',
      'Ctrl+Shift+Z / Ctrl+Y',
    ]);
  });
});
