import { describe, expect, it } from 'vitest';

import type { AssetItem } from '../../canvas-model/assetStore';
import { getNodeTypeDefinition, registerBuiltinNodeTypes } from '../../canvas-model/nodeRegistry';
import type { CanvasNode, StoredMedia } from '../../canvas-model/types';
import { addAssetFiles, assetTags, filterAssets, groupAssets, type AddFilesDeps } from './assetRules';
import { rowAfterKey, withKeptRow } from './listWindowRules';
import { buildNodeList, nodeListSubtitle, nodeListTitle, tickedNodes, toggleAllTicks } from './nodeListRules';

registerBuiltinNodeTypes();

const n = (id: string, type: string, metadata: Record<string, unknown> = {}, title = id): CanvasNode => ({ id, type, title, position: { x: 0, y: 0 }, width: 1, height: 1, metadata });

// g1 holds i1 (image) and t1 (text); g2 holds t2; "lost" names a group that does not exist.
const nodes = [
  n('g1', 'group', {}, 'Moodboard'),
  n('i1', 'image', { groupId: 'g1', content: 'blob:a', prompt: 'a red fox' }),
  n('t1', 'text', { groupId: 'g1', content: 'notes on foxes' }),
  n('g2', 'group', {}, 'Other'),
  n('t2', 'text', { groupId: 'g2', content: 'lake' }),
  n('lost', 'video', { groupId: 'gone' }),
  n('c1', 'config', { prompt: 'Fox in snow' }),
];
const ids = (list: ReturnType<typeof buildNodeList>) => list.rows.map((r) => `${r.member ? '  ' : ''}${r.node.id}${r.hasMembers ? '+' : ''}`);

describe('node list rows', () => {
  it.each([
    ['all, no search', 'all', '', [], ['g1+', '  i1', '  t1', 'g2+', '  t2', 'lost', 'c1'], 7],
    ['"image" keeps the group row for its image member', 'image', '', [], ['g1+', '  i1'], 1],
    ['search "fox" over title, content and prompt', 'all', '  FOX ', [], ['g1+', '  i1', '  t1', 'c1'], 3],
    ['a collapsed group hides its members but keeps its chevron', 'all', 'fox', ['g1'], ['g1+', 'c1'], 3],
    ['a group passing alone has no chevron', 'group', '', [], ['g1', 'g2'], 2],
    ['the group title passes the group, not its members', 'all', 'moodboard', [], ['g1'], 1],
    ['no match', 'audio', '', [], [], 0],
  ])('%s', (_what, filter, search, collapsed, rows, passing) => {
    const list = buildNodeList(nodes, filter as never, search, new Set(collapsed));
    expect(ids(list)).toEqual(rows);
    expect(list.passing).toHaveLength(passing);
  });

  it('ticks hidden by a later search still export, in canvas order', () => {
    const ticked = toggleAllTicks(buildNodeList(nodes, 'text', '', new Set()).passing, new Set());
    expect([...ticked]).toEqual(['t1', 't2']);
    const narrowed = buildNodeList(nodes, 'all', 'lake', new Set());
    expect(narrowed.rows.map((r) => r.node.id)).toEqual(['g2', 't2']);
    expect(tickedNodes(nodes, new Set(['t2', 'i1', 't1'])).map((x) => x.id)).toEqual(['i1', 't1', 't2']);
  });

  it('"Select all" keeps ticks the filter hides, and clears every tick once each passing node is ticked', () => {
    const passing = buildNodeList(nodes, 'text', '', new Set()).passing;
    expect([...toggleAllTicks(passing, new Set(['t1']))]).toEqual(['t1', 't2']);
    expect([...toggleAllTicks(passing, new Set(['i1']))].sort()).toEqual(['i1', 't1', 't2']);
    expect([...toggleAllTicks(passing, new Set(['t1', 't2', 'c1']))]).toEqual([]);
  });

  it.each([
    [n('x', 'text', { content: 'body', prompt: 'p' }, ''), getNodeTypeDefinition('text')!.title, 'body'],
    [n('x', 'text', { prompt: 'p' }, 'Mine'), 'Mine', 'p'],
    [n('x', 'text', {}, 'Mine'), 'Mine', ''],
    [n('x', 'widget-from-plugin', {}, ''), 'Untitled', 'widget-from-plugin'],
    [n('x', 'image', {}, ''), getNodeTypeDefinition('image')!.title, getNodeTypeDefinition('image')!.title],
  ])('title and second line of %#', (node, title, subtitle) => {
    expect(nodeListTitle(node, 'Untitled')).toBe(title);
    expect(nodeListSubtitle(node)).toBe(subtitle);
  });
});

const asset = (id: string, kind: AssetItem['kind'], title: string, tags: string[]): AssetItem => ({
  id, kind, title, tags, coverUrl: '', source: '', data: kind === 'text' ? { content: title } : kind === 'image' ? { dataUrl: `blob:${id}` } : { url: `blob:${id}` }, createdAt: '', updatedAt: '',
});

describe('assets tab rules', () => {
  const assets = [asset('a', 'text', 'Poem', ['x', 'y']), asset('b', 'video', 'Clip', ['y', 'z']), asset('c', 'image', 'Sunset', []), asset('d', 'image', 'Fox', ['z'])];

  it('tags: distinct, in asset order, at most 20', () => {
    expect(assetTags(assets)).toEqual(['x', 'y', 'z']);
    const many = [asset('m', 'text', 'm', Array.from({ length: 25 }, (_, i) => `t${i}`))];
    expect(assetTags(many)).toHaveLength(20);
  });

  it.each([
    ['all', '', ['c', 'd', 'b', 'a'], ['image', 'video', 'text']],
    ['z', '', ['d', 'b'], ['image', 'video']],
    ['all', ' FO ', ['d'], ['image']],
    ['all', 'y', ['b', 'a'], ['video', 'text']],
    ['x', 'clip', [], []],
  ])('tag %s, search %s', (tag, search, order, kinds) => {
    const groups = groupAssets(filterAssets(assets, tag, search));
    expect(groups.flatMap((g) => g.assets.map((a) => a.id))).toEqual(order);
    expect(groups.map((g) => g.kind)).toEqual(kinds);
  });
});

describe('adding files to My Assets', () => {
  const stored = (file: File): StoredMedia => ({ url: `blob:${file.name}`, storageKey: `image:${file.name}`, width: 4, height: 3, bytes: file.size, mimeType: file.type });
  const deps = (failOn?: string) => {
    const added: unknown[] = [];
    const d: AddFilesDeps = {
      uploadImage: async (f) => {
        if (f.name === failOn) throw new Error('disk full');
        return stored(f);
      },
      uploadVideo: async (f) => ({ ...stored(f), storageKey: `video:${f.name}`, width: undefined, height: undefined }),
      addAsset: (a) => String(added.push(a)),
      title: (kind) => `untitled ${kind}`,
    };
    return { d, added };
  };
  const file = (name: string, type: string) => new File(['x'], name, { type });

  it.each([
    ['a PDF and a PNG add one asset', [file('a.pdf', 'application/pdf'), file('b.png', 'image/png')], undefined, 1, false],
    ['only a PDF adds none', [file('a.pdf', 'application/pdf')], undefined, 0, false],
    ['an error stops the loop, earlier assets stay', [file('a.png', 'image/png'), file('b.png', 'image/png'), file('c.mp4', 'video/mp4')], 'b.png', 1, true],
    ['an image and a video', [file('a.png', 'image/png'), file('c.mp4', 'video/mp4')], undefined, 2, false],
  ])('%s', async (_what, files, failOn, count, failed) => {
    const { d, added } = deps(failOn);
    const outcome = await addAssetFiles(files, d);
    expect(outcome.added).toBe(count);
    expect(added).toHaveLength(count);
    expect(!!outcome.error).toBe(failed);
  });

  it('records image and video data from what was stored; a nameless file takes the kind', async () => {
    const { d, added } = deps();
    await addAssetFiles([file('', 'image/png'), file('c.mp4', 'video/mp4')], d);
    expect(added[0]).toMatchObject({ kind: 'image', title: 'untitled image', coverUrl: 'blob:', tags: [], data: { dataUrl: 'blob:', storageKey: 'image:', width: 4, height: 3, mimeType: 'image/png' } });
    expect(added[1]).toMatchObject({ kind: 'video', title: 'c.mp4', coverUrl: '', data: { url: 'blob:c.mp4', storageKey: 'video:c.mp4', width: 0, height: 0, mimeType: 'video/mp4' } });
  });
});

describe('node list window', () => {
  it.each([
    ['no focused row', [4, 5, 6], -1, [4, 5, 6]],
    ['focused row in view', [4, 5, 6], 5, [4, 5, 6]],
    ['focused row above the view comes first', [40, 41, 42], 2, [2, 40, 41, 42]],
    ['focused row below the view comes last', [4, 5, 6], 90, [4, 5, 6, 90]],
    ['nothing in view', [], 3, [3]],
  ])('keeps the focused row mounted in list order: %s', (_what, shown, kept, expected) => {
    expect(withKeptRow(shown, kept)).toEqual(expected);
  });

  it.each([
    ['ArrowDown', 3, 10, 4, 4],
    ['ArrowDown', 9, 10, 4, 9],
    ['ArrowUp', 3, 10, 4, 2],
    ['ArrowUp', 0, 10, 4, 0],
    ['PageDown', 3, 10, 4, 7],
    ['PageDown', 8, 10, 4, 9],
    ['PageUp', 3, 10, 4, 0],
    ['PageDown', 3, 10, 0, 4],
    ['Home', 6, 10, 4, 0],
    ['End', 2, 10, 4, 9],
    ['Tab', 2, 10, 4, -1],
    ['a', 2, 10, 4, -1],
    ['ArrowDown', 0, 0, 4, -1],
  ])('%s from row %i of %i (%i a page) moves to %i', (key, index, count, page, expected) => {
    expect(rowAfterKey(key, index, count, page)).toBe(expected);
  });
});
