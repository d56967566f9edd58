import { describe, expect, it } from 'vitest';

import type { AssetItem } from '../../canvas-model/assetStore';
import type { PromptSearchResult } from '../prompt-sources/types';
import { clampPickerPage, pickerAssets, pickerCover, pickerPage } from './assetPickerRules';
import { assetToInsertion } from './assetToInsertion';
import { nextPromptPage } from './queryPromptLibrary';
import { toggleTag } from './PromptLibraryDialog';

const base = { id: 'a', title: 'T', coverUrl: '', tags: ['t'], source: '', createdAt: '', updatedAt: '' };

describe('asset insertions', () => {
  it.each([
    [{ ...base, kind: 'text', data: { content: 'hello' } }, { kind: 'text', content: 'hello', title: 'T' }],
    [
      { ...base, kind: 'video', data: { url: 'blob:v', storageKey: 'video:1', width: 640, height: 360, bytes: 9, mimeType: 'video/mp4' } },
      { kind: 'video', url: 'blob:v', storageKey: 'video:1', title: 'T', width: 640, height: 360 },
    ],
    [{ ...base, kind: 'image', data: { dataUrl: 'blob:i', storageKey: 'image:1', width: 1, height: 1 } }, { kind: 'image', dataUrl: 'blob:i', storageKey: 'image:1', title: 'T' }],
    [{ ...base, kind: 'image', data: { dataUrl: 'data:image/png;base64,AA' } }, { kind: 'image', dataUrl: 'data:image/png;base64,AA', storageKey: undefined, title: 'T' }],
  ])('%#', (asset, insertion) => {
    expect(assetToInsertion(asset as AssetItem)).toEqual(insertion);
  });
});

const asset = (i: number, kind = 'image', title = `Item ${i}`): AssetItem => ({ ...base, id: `a${i}`, kind: kind as AssetItem['kind'], title, data: { dataUrl: `blob:${i}` } });

describe('asset picker list', () => {
  it('nine matches make two pages; narrowing to three while on page 2 moves to page 1', () => {
    const nine = Array.from({ length: 9 }, (_, i) => asset(i, 'image', i % 3 === 0 ? `Fox ${i}` : `Item ${i}`));
    expect(pickerPage(nine, clampPickerPage(2, nine.length)).map((a) => a.id)).toEqual(['a8']);
    const three = pickerAssets(nine, 'all', 'fox');
    expect(three.map((a) => a.id)).toEqual(['a0', 'a3', 'a6']);
    expect(pickerPage(three, clampPickerPage(2, three.length)).map((a) => a.id)).toEqual(['a0', 'a3', 'a6']);
    expect(clampPickerPage(5, 17)).toBe(3);
    expect(clampPickerPage(1, 0)).toBe(1);
  });

  it.each([
    ['all', '', ['a1', 'a2', 'a3']],
    ['video', '', ['a2']],
    ['all', ' T ', ['a1', 'a2', 'a3']],
    ['text', 'item', ['a3']],
  ])('kind %s, search %s', (kind, search, shown) => {
    const list = [asset(1), asset(2, 'video'), asset(3, 'text'), { ...asset(4), kind: 'audio' as never }];
    expect(pickerAssets(list, kind as never, search).map((a) => a.id)).toEqual(shown);
  });

  it('the cover falls back to an image data URL only', () => {
    expect(pickerCover(asset(1))).toBe('blob:1');
    expect(pickerCover({ ...asset(1), coverUrl: 'blob:c' })).toBe('blob:c');
    expect(pickerCover(asset(1, 'text'))).toBe('');
  });
});

describe('prompt paging', () => {
  const page = (count: number, total: number): PromptSearchResult => ({ items: Array.from({ length: count }, () => ({}) as never), tags: [], categories: [], total });
  it.each([
    [[], 1],
    [[page(20, 45)], 2],
    [[page(20, 45), page(20, 45)], 3],
    [[page(20, 45), page(20, 45), page(5, 45)], undefined],
    [[page(0, 0)], undefined],
    [[page(20, 20)], undefined],
  ])('%#', (pages, next) => {
    expect(nextPromptPage(pages)).toBe(next);
  });

  it('tags: "all" clears, others toggle', () => {
    expect(toggleTag(['a'], 'b')).toEqual(['a', 'b']);
    expect(toggleTag(['a', 'b'], 'a')).toEqual(['b']);
    expect(toggleTag(['a', 'b'], 'all')).toEqual([]);
  });
});
