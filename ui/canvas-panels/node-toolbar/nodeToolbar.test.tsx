// The toolbar's rules as tables: the stored choice, the items by kind and state, the JSON view.
import { describe, expect, it } from 'vitest';

import { i18n } from '../../app/i18n';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { servedToolbarNodeId, type ToolbarNodeState } from '../../canvas/toolbarNode';
import { nodeTitleSpace } from '../../canvas/titleEditing';
import { toolbarAnchor } from './toolbarPlacement';
import { nodeInfoRows, nodeJson } from './nodeInfo';
import { thumbWidth } from './PreviewStrip';
import { defaultQuickToolIds, loadQuickToolsPrefs, parseQuickToolsPrefs, quickToolsStorageKey, type QuickToolsPrefs } from './quickToolsPrefs';
import { buildNodeToolItems, quickToolChoices, shownToolbar, type ToolbarHandlers } from './toolItems';

const t = i18n.t.bind(i18n);
const mk = (type: string, metadata: NodeMetadata = {}): CanvasNode => ({ id: 'n', type, title: 'N', position: { x: 10.4, y: -3.6 }, width: 340.2, height: 239.5, metadata });
const pic = 'data:image/png;base64,iVBORw0KGgo=';
const noop = () => {};
const everyHandler: ToolbarHandlers = Object.fromEntries(
  ['onInfo', 'onDelete', 'onRetry', 'onSaveAsset', 'onDownload', 'onToggleDialog', 'onGenerateImage', 'onDecreaseFont', 'onIncreaseFont', 'onUpload']
    .concat(['onCopyPrompt', 'onReversePrompt', 'onToggleFreeResize', 'onMaskEdit', 'onCrop', 'onSplit', 'onUpscale', 'onSuperResolve', 'onAngle', 'onViewImage'])
    .map((k) => [k, noop]),
);
const defaults: QuickToolsPrefs = { ids: [...defaultQuickToolIds], showLabels: false };

function memoryStorage(initial: Record<string, string>): Storage {
  const m = new Map(Object.entries(initial));
  return {
    get length() {
      return m.size;
    },
    clear: () => m.clear(),
    key: (i) => [...m.keys()][i] ?? null,
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, String(v)),
    removeItem: (k) => void m.delete(k),
  };
}

describe('the stored quick-tools choice', () => {
  it.each<[string, string | undefined, QuickToolsPrefs, boolean]>([
    ['nothing stored', undefined, defaults, true],
    ['a bare list: canonical order, unknown ids and repeats gone', '["crop","info","bogus","crop"]', { ids: ['info', 'crop'], showLabels: false }, true],
    ['ids as text, showLabels the text "true"', '{"ids":"crop","showLabels":"true"}', defaults, true],
    ['an object with labels on', '{"ids":["view","delete"],"showLabels":true}', { ids: ['delete', 'view'], showLabels: true }, true],
    ['an empty list stays empty', '[]', { ids: [], showLabels: false }, true],
    ['a number', '42', defaults, true],
    ['not JSON: removed', '{oops', defaults, false],
  ])('%s', (_, stored, expected, kept) => {
    const storage = memoryStorage(stored === undefined ? {} : { [quickToolsStorageKey]: stored });
    expect(loadQuickToolsPrefs(storage)).toEqual(expected);
    expect(storage.getItem(quickToolsStorageKey) !== null).toBe(kept && stored !== undefined);
  });

  it('passes null and text to the defaults', () => {
    expect(parseQuickToolsPrefs(null)).toEqual(defaults);
    expect(parseQuickToolsPrefs('info')).toEqual(defaults);
  });
});

describe('the toolbar items by kind and state', () => {
  const ids = (node: CanvasNode, prefs = defaults, handlers = everyHandler) => {
    const shown = shownToolbar(node, buildNodeToolItems(node, handlers, t), prefs);
    return [...shown.items.map((i) => i.id), ...(shown.withMore ? ['more'] : []), shown.showLabels ? 'labels' : 'no labels'];
  };
  it.each<[string, CanvasNode, string[]]>([
    [
      'an image with content: the default quick tools',
      mk('image', { content: pic }),
      ['info', 'delete', 'saveAsset', 'download', 'copyPrompt', 'reversePrompt', 'replace', 'maskEdit', 'crop', 'split', 'upscale', 'view', 'more', 'no labels'],
    ],
    ['an image with content in error: no retry', mk('image', { content: pic, status: 'error' }), ids(mk('image', { content: pic }))],
    ['an empty image in error', mk('image', { status: 'error' }), ['info', 'delete', 'retry', 'uploadImage', 'no labels']],
    ['a text node', mk('text', { content: 'hi' }), ['info', 'delete', 'saveAsset', 'generateImage', 'decreaseFont', 'increaseFont', 'labels']],
    ['a text node in error', mk('text', { status: 'error' }), ['info', 'delete', 'retry', 'saveAsset', 'generateImage', 'decreaseFont', 'increaseFont', 'labels']],
    ['an empty video', mk('video'), ['info', 'delete', 'edit', 'uploadVideo', 'labels']],
    ['a video with content', mk('video', { content: 'blob:x' }), ['info', 'delete', 'saveAsset', 'download', 'edit', 'uploadVideo', 'labels']],
    ['an audio with content', mk('audio', { content: 'blob:x' }), ['info', 'delete', 'download', 'uploadAudio', 'labels']],
    ['a config node', mk('config'), ['info', 'delete', 'config', 'labels']],
    ['a group', mk('group'), ['info', 'delete', 'labels']],
  ])('%s', (_, node, expected) => expect(ids(node)).toEqual(expected));

  it('follows the chosen ids and the label switch, and leaves out tools without a handler', () => {
    const image = mk('image', { content: pic });
    expect(ids(image, { ids: ['view', 'info', 'resize'], showLabels: true })).toEqual(['info', 'resize', 'view', 'more', 'labels']);
    expect(ids(image, { ids: [], showLabels: false })).toEqual(['more', 'no labels']);
    const { onCrop: _c, onSaveAsset: _s, ...fewer } = everyHandler;
    expect(ids(image, defaults, fewer)).not.toContain('crop');
    expect(ids(image, defaults, fewer)).not.toContain('saveAsset');
    expect(ids(mk('image'), { ids: [], showLabels: true })).toEqual(['info', 'delete', 'uploadImage', 'labels']);
  });

  it('offers the dialog the fifteen quick tools, and names the free-ratio tool by the node', () => {
    const items = buildNodeToolItems(mk('image', { content: pic, status: 'error', freeResize: true }), everyHandler, t);
    expect(quickToolChoices(items)).toHaveLength(15);
    const resize = items.find((i) => i.id === 'resize')!;
    expect([resize.label, resize.title, resize.active]).toEqual([t('canvas.imageTools.free'), t('canvas.imageTools.lockTitle'), true]);
  });
});

describe('the node information', () => {
  it('writes image data as a marker at any depth and leaves other text alone', () => {
    const node = mk('image', {
      content: pic,
      images: [{ id: 'a', content: pic, extra: { deeper: [{ content: 'data:image/jpeg;base64,/9j/' }] } }],
      note: { content: 'data:text/plain,hello' },
      prompt: pic,
    });
    const json = nodeJson(node);
    const back = JSON.parse(json);
    expect(json).not.toContain('/9j/');
    expect(json.match(/\[base64 image\]/g)).toHaveLength(3);
    expect([back.metadata.content, back.metadata.images[0].content, back.metadata.images[0].extra.deeper[0].content]).toEqual(Array(3).fill('[base64 image]'));
    // Only "content" is image data by name; other fields and other data stay as they are.
    expect(back.metadata.prompt).toBe(pic);
    expect(back.metadata.note.content).toBe('data:text/plain,hello');
    expect(json).toContain('\n  "id": "n"');
  });

  it('lists the rows, with the image size only for image data', () => {
    const rows = (n: CanvasNode) => Object.fromEntries(nodeInfoRows(n, t).map((r) => [r.label, r.value]));
    const image = rows(mk('image', { content: pic, prompt: 'a cat', images: [{}, {}] }));
    expect(image[t('canvas.nodeToolbar.size')]).toBe('340 x 240');
    expect(image[t('canvas.nodeToolbar.position')]).toBe('10, -4');
    expect(image[t('canvas.nodeToolbar.status')]).toBe('idle');
    expect(image[t('canvas.nodeToolbar.imageGroup')]).toBe(t('canvas.configNode.images', { count: 2 }));
    expect(image[t('canvas.configNode.prompt')]).toBe('a cat');
    expect(image[t('canvas.nodeToolbar.imageSize')]).toBeTruthy();
    expect(rows(mk('image', { content: 'blob:x' }))[t('canvas.nodeToolbar.imageSize')]).toBeUndefined();
    expect(rows(mk('audio'))[t('canvas.nodeToolbar.type')]).toBe(t('canvas.nodeTypes.audio'));
    expect(rows({ ...mk('text'), title: '' })[t('canvas.nodeToolbar.name')]).toBe(t('canvas.node.untitled'));
  });
});

describe('which node the toolbar serves', () => {
  const base: ToolbarNodeState = { toolbarNodeId: null, selectedNodeIds: new Set(['a']), draggingNodes: false, resizing: false, imageSettingsOpen: false, expandedBatches: new Set<string>() };
  it.each<[string, Partial<typeof base>, string | null]>([
    ['the single selection', {}, 'a'],
    ['the kept toolbar node first', { toolbarNodeId: 'b', selectedNodeIds: new Set(['a', 'b']) }, 'b'],
    ['a kept node no longer selected gives way', { toolbarNodeId: 'b' }, 'a'],
    ['none for two selected', { selectedNodeIds: new Set(['a', 'b']) }, null],
    ['none while dragging', { draggingNodes: true }, null],
    ['none while resizing', { resizing: true }, null],
    ['none while the settings popover is open', { imageSettingsOpen: true }, null],
    ['none while its batch is expanded', { expandedBatches: new Set(['a']) }, null],
    ["another node's batch does not matter", { expandedBatches: new Set(['b']) }, 'a'],
  ])('%s', (_, change, expected) => expect(servedToolbarNodeId({ ...base, ...change })).toBe(expected));
});

describe('the preview scrollbar thumb', () => {
  it.each([
    [300, 600, 400, 200],
    [100, 2000, 400, 64],
    [600, 600, 400, 400],
    [600, 0, 400, 400],
  ])('visible %i of %i on a %i px track: %i px', (visible, content, track, expected) => expect(thumbWidth(visible, content, track)).toBe(expected));
});

describe('where the bar stands', () => {
  it.each([0.25, 0.5, 1, 2, 4])('its bottom edge stays above the node title at zoom %s', (k) => {
    const node = mk('image');
    const v = { x: 40, y: 300, k };
    const titleTop = v.y + (node.position.y - nodeTitleSpace) * k;
    expect(toolbarAnchor(node, v).top).toBeLessThan(titleTop);
    expect(toolbarAnchor(node, v).left).toBeCloseTo(v.x + (node.position.x + node.width / 2) * k);
  });
});
