import { afterEach, describe, expect, it, vi } from 'vitest';

import type { CanvasConnection, CanvasNode, StoredMedia } from '../../canvas-model/types';
import { setCanvasMediaHooks } from '../mediaHooks';
import { createCanvasInput, type InputApi } from './canvasInput';
import { replaceNodeMedia } from './filePlacement';
import { assetNode } from './insertAsset';
import { handleShellDrop, shellDropMediaOnly } from './shellDrop';

const generatedImage: CanvasNode = {
  id: 'image-1',
  type: 'image',
  title: 'Generated',
  position: { x: 100, y: 100 },
  width: 340,
  height: 240,
  metadata: {
    content: 'blob:old',
    status: 'error',
    errorDetails: 'boom',
    freeResize: true,
    images: [{ id: 'i' }],
    generationType: 'image',
    model: 'ch::m',
    size: '1:1',
    quality: 'high',
    count: 2,
    references: ['x'],
    primaryImageId: 'i',
    prompt: 'a cat',
    groupId: 'g1',
  },
};

const storedOf = (kind: string, width?: number, height?: number): StoredMedia => ({
  url: `blob:${kind}`,
  storageKey: `${kind}:k`,
  width,
  height,
  bytes: 10,
  mimeType: `${kind}/x`,
  durationMs: kind === 'image' ? undefined : 1500,
});

describe('replacing a node\'s media', () => {
  it.each([
    ['image', storedOf('image', 1280, 640), { type: 'image', width: 640, height: 320, x: 100, y: 100 }],
    ['video', storedOf('video', 1920, 1080), { type: 'video', width: 420, height: 236.25, x: 60, y: 101.875 }],
    ['video', storedOf('video'), { type: 'video', width: 420, height: 236.25, x: 60, y: 101.875 }],
    ['audio', storedOf('audio'), { type: 'audio', width: 340, height: 120, x: 100, y: 160 }],
  ] as const)('with a %s file %#', (kind, stored, want) => {
    const out = replaceNodeMedia(generatedImage, kind, stored, 'file.name');
    expect({ type: out.type, width: out.width, height: out.height, ...out.position }).toEqual(want);
    expect(out.id).toBe('image-1');
    expect(out.title).toBe('file.name');
    expect(out.metadata).toMatchObject({ content: stored.url, storageKey: stored.storageKey, status: 'success', prompt: 'a cat', groupId: 'g1' });
    expect(out.metadata.errorDetails).toBeUndefined();
    const dropped = ['images', 'generationType', 'model', 'size', 'quality', 'count', 'references', 'primaryImageId'];
    if (kind === 'image') {
      expect(out.metadata.freeResize).toBe(false);
      for (const f of dropped) expect(f in out.metadata).toBe(false);
    } else {
      expect(out.metadata.durationMs).toBe(1500);
    }
  });
});

function fakePage(initial: CanvasNode[]) {
  const state = { nodes: initial, connections: [] as CanvasConnection[], selected: new Set<string>(), panel: null as string | null };
  const api: InputApi = {
    get nodes() {
      return state.nodes;
    },
    connections: [],
    get selectedNodeIds() {
      return state.selected;
    },
    setNodes: (f) => void (state.nodes = f(state.nodes)),
    setConnections: (f) => void (state.connections = f(state.connections)),
    setSelectedNodeIds: (ids) => void (state.selected = ids),
    setSelectedConnectionId: () => {},
    clearTransient: () => {},
    openPanel: (id) => void (state.panel = id),
    viewCenterWorld: () => ({ x: 1000, y: 1000 }),
  };
  const notices: Array<[string, string]> = [];
  const input = createCanvasInput(
    () => api,
    () => ({ success: (t) => notices.push(['success', t]), error: (t) => notices.push(['error', t]), warning: (t) => notices.push(['warning', t]) }),
  );
  return { state, input, notices };
}

const file = (name: string, type: string) => new File([new Uint8Array([1, 2, 3])], name, { type });
const centreOf = (n: CanvasNode) => ({ x: n.position.x + n.width / 2, y: n.position.y + n.height / 2 });

describe('placing chosen files', () => {
  afterEach(() => setCanvasMediaHooks({}));

  function storesWith(failing: string[] = []) {
    setCanvasMediaHooks({
      uploadImage: async (source) => {
        const name = (source as File).name;
        if (failing.includes(name)) throw new Error('not an image');
        return storedOf('image', 200, 100);
      },
      uploadMedia: async (source, kind) => {
        if (failing.includes((source as File).name)) throw new Error('unreadable');
        return storedOf(kind, 1920, 1080);
      },
    });
  }

  it('a video replaces an image node about its centre; the other files go from the view centre plus 40, past the files before them', async () => {
    storesWith();
    const { state, input } = fakePage([generatedImage]);
    await input.placeUploadedFiles([file('clip.mp4', 'video/mp4'), file('notes.txt', 'text/plain'), file('a.png', 'image/png'), file('b.mp3', '')], { nodeId: 'image-1' });
    const [replaced, a, b] = state.nodes;
    expect(state.nodes).toHaveLength(3);
    expect(replaced).toMatchObject({ id: 'image-1', type: 'video', width: 420 });
    expect(replaced.width <= 420 && replaced.height <= 420).toBe(true);
    expect(centreOf(replaced)).toEqual(centreOf(generatedImage));
    expect([a.type, a.title, centreOf(a)]).toEqual(['image', 'a.png', { x: 1040, y: 1040 }]);
    // At 1080 it would cover a.png (200 × 100 about 1040): it goes on down and right until clear of it, 40 beyond.
    expect([b.type, b.title, centreOf(b)]).toEqual(['audio', 'b.mp3', { x: 1190, y: 1190 }]);
  });

  it('a failed replacement leaves the node as it was, silently, and the rest are still placed', async () => {
    storesWith(['broken.png']);
    const { state, input, notices } = fakePage([generatedImage]);
    await input.placeUploadedFiles([file('broken.png', 'image/png'), file('ok.png', 'image/png')], { nodeId: 'image-1' });
    expect(state.nodes[0]).toBe(generatedImage);
    expect(state.nodes.map((n) => n.title)).toEqual(['Generated', 'ok.png']);
    expect(notices).toEqual([]);
  });

  it('without a target every file goes from the point, and a failing file shows its error and stops no other', async () => {
    storesWith(['bad.png']);
    const { state, input, notices } = fakePage([]);
    await input.placeUploadedFiles([file('one.png', 'image/png'), file('bad.png', 'image/png'), file('three.webm', 'video/webm')], { position: { x: 0, y: 0 } });
    expect(state.nodes.map((n) => [n.title, centreOf(n)])).toEqual([
      ['one.png', { x: 0, y: 0 }],
      // 80, 80 lies on one.png; the video goes on until it clears one.png's bottom edge by 40.
      ['three.webm', { x: 208.125, y: 208.125 }],
    ]);
    expect(state.nodes[0].id).toMatch(/^image-\d+-[0-9a-z]{1,5}$/);
    expect(notices).toEqual([['error', '读取本地资产失败：bad.png；not an image']]);
    expect([...state.selected]).toEqual([state.nodes[1].id]);
  });

  it('a target node that is gone makes the files new nodes', async () => {
    storesWith();
    const { state, input } = fakePage([]);
    await input.placeUploadedFiles([file('a.png', 'image/png')], { nodeId: 'image-gone' });
    expect(state.nodes.map((n) => centreOf(n))).toEqual([{ x: 1000, y: 1000 }]);
  });
});

describe('files dropped on the window', () => {
  const drop = (paths: string[]) => ({ type: 'drop' as const, paths, position: { x: 300, y: 150 } });
  function host() {
    const placed: Array<{ names: string[]; types: string[]; point: { x: number; y: number } }> = [];
    const notices: string[] = [];
    return {
      placed,
      notices,
      host: {
        screenToWorld: (x: number, y: number) => ({ x: x - 10, y: y - 20 }),
        placeFiles: async (files: File[], point: { x: number; y: number }) => void placed.push({ names: files.map((f) => f.name), types: files.map((f) => f.type), point }),
        error: (t: string) => notices.push(`error ${t}`),
        warning: (t: string) => notices.push(`warning ${t}`),
        readFailure: (e: unknown) => `read ${String(e)}`,
      },
    };
  }
  const deps = (scale: number, missing: string[] = []) => ({
    toLogical: async (p: { x: number; y: number }) => ({ x: p.x / scale, y: p.y / scale }),
    readFile: async (path: string) => {
      if (missing.includes(path)) throw 'forbidden path';
      return new Uint8Array([1]);
    },
  });

  it('converts the position by the scale, types files by name and skips what is no medium', async () => {
    const h = host();
    await handleShellDrop(drop(['/d/CLIP.MOV', 'C:\\d\\notes.txt', '/d/a.png']), h.host, deps(1.5));
    expect(h.placed).toEqual([{ names: ['CLIP.MOV', 'a.png'], types: ['video/quicktime', 'image/png'], point: { x: 190, y: 80 } }]);
    expect(h.notices).toEqual([]);
  });

  it.each([
    ['a lone text file warns', ['/d/notes.txt'], [], [`warning ${shellDropMediaOnly}`]],
    ['an unreadable file is reported, the others placed', ['/d/gone.png', '/d/a.png'], ['/d/gone.png'], ['error read forbidden path']],
    ['no paths, nothing', [], [], []],
  ])('%s', async (_what, paths, missing, notices) => {
    const h = host();
    await handleShellDrop(drop(paths), h.host, deps(1, missing));
    expect(h.notices).toEqual(notices);
    expect(h.placed.flatMap((p) => p.names)).toEqual(paths.includes('/d/a.png') ? ['a.png'] : []);
  });
});

describe('inserting assets', () => {
  const deps = (upload: StoredMedia) => ({
    uploadImage: async () => upload,
    readImageInfo: async () => ({ width: 1600, height: 800 }),
    now: () => 42,
  });
  const centre = { x: 500, y: 500 };

  it.each([
    [{ kind: 'text', content: 'x'.repeat(40), title: '' }, { type: 'text', title: 'x'.repeat(32) }],
    [{ kind: 'text', content: '', title: '' }, { type: 'text', title: 'Assistant Text' }],
    [{ kind: 'text', content: 'hello', title: 'Greeting' }, { type: 'text', title: 'Greeting', metadata: { content: 'hello', status: 'success' } }],
    [
      { kind: 'video', url: 'blob:v', storageKey: 'video:k', title: 'Clip', width: 1920, height: 1080 },
      { type: 'video', title: 'Clip', width: 420, height: 236.25, position: { x: 290, y: 381.875 }, metadata: { content: 'blob:v', storageKey: 'video:k', naturalWidth: 1920 } },
    ],
    [{ kind: 'video', url: 'blob:v', title: 'Clip' }, { width: 420, height: 236 }],
  ] as const)('%o', async (insertion, want) => {
    const node = await assetNode(insertion as never, centre, deps(storedOf('image', 10, 10)));
    expect(node).toMatchObject(want);
  });

  it('takes a stored image as it is and reads its size when the record has none', async () => {
    const node = await assetNode({ kind: 'image', dataUrl: 'blob:kept', storageKey: 'image:kept', title: 'A long title that goes on past thirty-two' }, centre, deps(storedOf('image', 1, 1)));
    expect(node).toMatchObject({ id: expect.stringMatching(/^image-42-/), title: 'A long title that goes on past th'.slice(0, 32), width: 640, height: 320 });
    expect(node.metadata).toMatchObject({ content: 'blob:kept', storageKey: 'image:kept', naturalWidth: 1600, naturalHeight: 800, prompt: 'A long title that goes on past thirty-two' });
  });

  it('stores an image without a key first', async () => {
    const node = await assetNode({ kind: 'image', dataUrl: 'data:image/png;base64,AA' }, centre, deps(storedOf('image', 300, 200)));
    expect(node).toMatchObject({ title: 'Generated Image', width: 300, height: 200, position: { x: 350, y: 400 }, metadata: { storageKey: 'image:k' } });
  });
});

describe('pasting the system clipboard', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    setCanvasMediaHooks({});
  });
  const item = (types: Record<string, Blob>) => ({ types: Object.keys(types), getType: async (t: string) => types[t] });

  it.each([
    ['a refused read adds nothing', { read: async () => Promise.reject(new Error('NotAllowedError')) }, [], []],
    ['blank text adds nothing', { read: async () => [item({ 'text/plain': new Blob(['  \n ']) })] }, [], []],
    ['text becomes a text node', { read: async () => [item({ 'text/plain': new Blob([' hello '] ) })] }, [['text', 'hello']], [['success', '已从剪切板添加文本']]],
    ['without read, readText serves', { readText: async () => 'plain' }, [['text', 'plain']], [['success', '已从剪切板添加文本']]],
    [
      'an image wins over text and is named clipboard-image.png',
      { read: async () => [item({ 'text/plain': new Blob(['t']) }), item({ 'image/png': new Blob([new Uint8Array([1])], { type: 'image/png' }) })] },
      [['image', 'clipboard-image.png']],
      [['success', '已从剪切板添加图片']],
    ],
    [
      'an image that cannot be stored says so, and never that it was added',
      { read: async () => [item({ 'image/bmp': new Blob([new Uint8Array([1])]) })] },
      [],
      [['error', '读取本地资产失败：clipboard-image.png；bad image']],
    ],
  ])('%s', async (_what, board, want, notices) => {
    setCanvasMediaHooks({
      uploadImage: async (source) => {
        if ((source as File).type !== 'image/png') throw new Error('bad image');
        return storedOf('image', 10, 10);
      },
    });
    vi.stubGlobal('navigator', { clipboard: board });
    const page = fakePage([]);
    await page.input.pasteSystemClipboard();
    expect(page.state.nodes.map((n) => [n.type, n.title])).toEqual(want);
    expect(page.notices).toEqual(notices);
  });
  const pasted = (files: File[], text: string) => ({ files: files as unknown as FileList, getData: (type: string) => (type === 'text/plain' ? text : '') });
  it.each([
    ['its text becomes a text node, whatever the read offers', pasted([], ' from xclip '), { read: async () => [item({})] }, [['text', 'from xclip']], [['success', '已从剪切板添加文本']]],
    ['its image wins over its text', pasted([new File([new Uint8Array([1])], 'x.png', { type: 'image/png' })], 't'), {}, [['image', 'clipboard-image.png']], [['success', '已从剪切板添加图片']]],
    ['with neither, the clipboard is read', pasted([], ''), { read: async () => [item({ 'text/plain': new Blob(['read']) })] }, [['text', 'read']], [['success', '已从剪切板添加文本']]],
    ['a read item without types falls back to the plain text read', null, { read: async () => [item({})], readText: async () => 'utf8' }, [['text', 'utf8']], [['success', '已从剪切板添加文本']]],
  ])('a paste event: %s', async (_what, data, board, want, notices) => {
    setCanvasMediaHooks({ uploadImage: async () => storedOf('image', 10, 10) });
    vi.stubGlobal('navigator', { clipboard: board });
    const page = fakePage([]);
    await page.input.pasteClipboardData(data);
    expect(page.state.nodes.map((n) => [n.type, n.title])).toEqual(want);
    expect(page.notices).toEqual(notices);
  });
});
