import { describe, expect, it } from 'vitest';

import type { AssetItem } from '../../canvas-model/assetStore';
import { assetTitleTagText, pickerAssets } from '../pickers/assetPickerRules';
import { toggleTag } from '../pickers/PromptLibraryDialog';
import {
  assetDownloadName,
  assetRecordOf,
  assetSummary,
  fieldsAfterChoosing,
  pagingAfter,
  shownAssets,
  type AssetPaging,
  type ChosenImage,
  type PagingEvent,
} from './assetPageRules';

const asset = (fields: Partial<AssetItem>): AssetItem => ({ id: 'x', kind: 'text', title: '', coverUrl: '', tags: [], source: '', data: { content: '' }, createdAt: '', updatedAt: '', ...fields });
const png = asset({ id: 'png', kind: 'image', title: 'Harbour at dusk', data: { dataUrl: 'blob:a', mimeType: 'image/png', width: 640, height: 480, bytes: 2048 } });
const note = asset({ id: 'note', title: 'Slogan', note: 'for the spring launch', tags: ['Copy'], data: { content: 'Light travels' } });
const clip = asset({ id: 'clip', kind: 'video', title: 'Waves', source: 'Canvas', data: { url: 'blob:v', mimeType: 'video/mp4', width: 1280, height: 720, bytes: 3 * 1024 * 1024 } });
const other = asset({ id: 'odd', kind: 'audio' as AssetItem['kind'], title: 'Harbour sound' });
const all = [png, note, clip, other];

describe('searching My Assets', () => {
  it.each([
    ['"png" finds an image by its type', 'png', ['png']],
    ['a tag', 'copy', ['note']],
    ['a note', 'SPRING', ['note']],
    ['a text content', 'light travels', ['note']],
    ['a source', 'canvas', ['clip']],
    ['other kinds never show', 'harbour', ['png']],
    ['blank search shows every shown kind', '  ', ['png', 'note', 'clip']],
  ])('%s', (_name, search, ids) => {
    expect(shownAssets(all, 'all', search).map((a) => a.id)).toEqual(ids);
  });

  it('filters by kind', () => {
    expect(shownAssets(all, 'video', '').map((a) => a.id)).toEqual(['clip']);
  });

  it("the picker's own search still reads only titles and tags", () => {
    expect(assetTitleTagText(note)).toBe('slogan copy');
    expect(pickerAssets(all, 'all', 'png').map((a) => a.id)).toEqual([]);
    expect(pickerAssets(all, 'all', 'copy').map((a) => a.id)).toEqual(['note']);
  });
});

describe('paging', () => {
  const start: AssetPaging = { page: 1, pageSize: 10 };
  it.each<[string, AssetPaging, PagingEvent, number, AssetPaging]>([
    ['21 assets: page 3 exists', start, { type: 'page', page: 3 }, 21, { page: 3, pageSize: 10 }],
    ['past the last page clamps', start, { type: 'page', page: 4 }, 21, { page: 3, pageSize: 10 }],
    ['deleting one on page 3 moves to page 2', { page: 3, pageSize: 10 }, { type: 'count', count: 20 }, 20, { page: 2, pageSize: 10 }],
    ['a search change returns to page 1', { page: 2, pageSize: 10 }, { type: 'filter' }, 21, { page: 1, pageSize: 10 }],
    ['a larger page size clamps', { page: 3, pageSize: 10 }, { type: 'size', pageSize: 20 }, 21, { page: 2, pageSize: 20 }],
    ['no assets: page 1', { page: 2, pageSize: 10 }, { type: 'count', count: 0 }, 0, { page: 1, pageSize: 10 }],
  ])('%s', (_name, state, event, count, expected) => {
    expect(pagingAfter(state, event, count)).toEqual(expected);
  });
});

describe('tag chips', () => {
  it('a and b chosen; "all" clears both; a again removes only a', () => {
    const both = toggleTag(toggleTag([], 'a'), 'b');
    expect(both).toEqual(['a', 'b']);
    expect(toggleTag(both, 'all')).toEqual([]);
    expect(toggleTag(both, 'a')).toEqual(['b']);
  });
});

describe('the saved record', () => {
  const chosen: ChosenImage = { dataUrl: 'blob:chosen', storageKey: 'image:k', width: 4, height: 3, bytes: 12, mimeType: 'image/webp' };
  it('a new image without a cover takes the chosen image', () => {
    const saved = assetRecordOf({ kind: 'image', title: ' Pier ', coverUrl: ' ', tags: [] }, null, chosen);
    expect(saved).toEqual({
      ok: true,
      record: { kind: 'image', title: 'Pier', coverUrl: 'blob:chosen', tags: [], source: '', note: '', metadata: { source: 'manual' }, data: chosen },
    });
  });
  it('tags split at both commas; an edited asset keeps its metadata', () => {
    const edited = asset({ metadata: { source: 'canvas', nodeId: 'n1' } });
    const saved = assetRecordOf({ kind: 'text', title: 't', tags: ['a,b', 'c，d', ' '], content: ' body ' }, edited, null);
    expect(saved.ok && saved.record).toMatchObject({ tags: ['a', 'b', 'c', 'd'], metadata: { source: 'canvas', nodeId: 'n1' }, data: { content: 'body' } });
  });
  it('the image kind without an image is refused', () => {
    expect(assetRecordOf({ kind: 'image', title: 't' }, null, null)).toEqual({ ok: false, error: 'assets.selectImage' });
  });
  it.each([
    ['empty title and cover take the file', { title: '', coverUrl: '' }, { title: 'pier.png', coverUrl: 'blob:u' }],
    ['typed ones stay', { title: 'Mine', coverUrl: 'https://c.test/a.png' }, { title: 'Mine', coverUrl: 'https://c.test/a.png' }],
  ])('choosing a file: %s', (_name, fields, expected) => {
    expect(fieldsAfterChoosing(fields, 'pier.png', 'blob:u')).toEqual(expected);
  });
});

describe('download names and summaries', () => {
  it.each([
    ['a video', clip, 'Waves.mp4'],
    ['a webp image', asset({ kind: 'image', title: 'A', data: { mimeType: 'image/webp' } }), 'A.webp'],
    ['no type', asset({ kind: 'image', title: 'A', data: { dataUrl: '' } }), 'A.png'],
    ['an empty title', asset({ kind: 'image', title: '', data: { mimeType: 'image/jpeg' } }), 'asset.jpeg'],
  ])('%s', (_name, item, name) => {
    expect(assetDownloadName(item)).toBe(name);
  });
  it.each([
    ['text: its content', note, 'Light travels'],
    ['an image', png, '640x480 · 2.0 KB · image/png'],
    ['a video', clip, '1280x720 · 3.0 MB · video/mp4'],
  ])('%s', (_name, item, summary) => {
    expect(assetSummary(item)).toBe(summary);
  });
});
