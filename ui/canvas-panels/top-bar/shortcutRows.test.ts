import { describe, expect, it } from 'vitest';

import enUS from '../../app/i18n/en-US';
import zhCN from '../../app/i18n/zh-CN';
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
      ['Shift / Cmd + Click', 'Add nodes to selection'],
      ['Ctrl / Cmd + A', 'Select all nodes'],
      ['Ctrl / Cmd + C / V', 'Copy/paste nodes or paste clipboard text/images'],
      ['Ctrl / Cmd + Z', 'Undo'],
      ['Ctrl / Cmd + Shift + Z', 'Redo'],
      ['Ctrl / Cmd + Y', 'Redo'],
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
      ['Shift / Cmd + 点击', '追加选择节点'],
      ['Ctrl / Cmd + C / V', '复制 / 粘贴节点'],
      ['Delete / Backspace', '删除选中'],
    ]);
  });

  it.each([
    ['en-US', enUS],
    ['zh-CN', zhCN],
  ])('every key and description has a text in %s', (_lang, tree) => {
    for (const rows of [topBarShortcutRows, zoomShortcutRows]) expect(() => shown(rows, tree)).not.toThrow();
  });
});
