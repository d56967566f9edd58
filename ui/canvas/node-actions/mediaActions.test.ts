import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../../canvas-model/types';
import { downloadMedia, type DownloadDeps } from '../../library/archives/downloads';
import { audioExtensionOf, downloadBatchImage, downloadNode, downloadNotices, imageExtensionOf } from './downloads';
import { assetFromNode } from './saveToAssets';

const node = (type: string, metadata: CanvasNode['metadata'], over: Partial<CanvasNode> = {}): CanvasNode => ({
  id: 'n1',
  type,
  title: 'N',
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata,
  ...over,
});

describe('extensions', () => {
  it.each([
    ['data:image/jpeg;base64,/9j/', 'jpeg'],
    ['data:image/webp;base64,UklG', 'webp'],
    ['data:image/svg+xml;utf8,<svg/>', 'svg+xml'],
    ['blob:http://app.local/7d1c', 'png'],
    ['https://cdn.example/render?format=image/gif;q=1', 'gif'],
    ['https://cdn.example/a/b.png', 'png'],
    ['data:image/;base64,AA', 'png'],
    // what follows "image/" lands in a file name: a path is no extension
    ['https://cdn.example/image/../../etc/passwd', 'png'],
    ['', 'png'],
  ])('imageExtensionOf(%j) is %s', (text, want) => {
    expect(imageExtensionOf(text)).toBe(want);
  });

  it.each([
    ['audio/wav', 'wav'],
    ['audio/x-wav', 'wav'],
    ['audio/ogg; codecs=opus', 'opus'],
    ['audio/aac', 'aac'],
    ['audio/flac', 'flac'],
    ['audio/pcm', 'pcm'],
    ['audio/L16;pcm', 'pcm'],
    ['audio/mpeg', 'mp3'],
    ['', 'mp3'],
    [undefined, 'mp3'],
  ])('audioExtensionOf(%j) is %s', (type, want) => {
    expect(audioExtensionOf(type)).toBe(want);
  });
});

describe('downloads', () => {
  const jpeg = new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3])], { type: 'image/jpeg' });

  function recorder(stored: Record<string, Blob>, fetched?: Blob) {
    const saved: Array<{ name: string; blob: Blob }> = [];
    const notices: Array<[string, string]> = [];
    const deps: DownloadDeps = {
      getImageBlob: async (key) => stored[key],
      getMediaBlob: async (key) => stored[key],
      fetchRemote: async () => new Response(fetched ?? null, { status: fetched ? 200 : 404 }),
      fetchLocal: async () => new Response(fetched ?? null, { status: fetched ? 200 : 404 }),
      save: async (blob, name) => {
        saved.push({ name, blob });
        return { name, folder: '/home/u/Downloads' };
      },
    };
    return {
      saved,
      notices,
      download: (request: Parameters<typeof downloadMedia>[0]) => downloadMedia(request, deps),
      sink: { success: (t: string) => notices.push(['success', t]), error: (t: string) => notices.push(['error', t]) },
    };
  }

  it('a stored JPEG shown through an object URL is saved from its blob as "png"', async () => {
    const r = recorder({ 'image:k1': jpeg });
    await downloadNode(node('image', { content: 'blob:http://app.local/1', storageKey: 'image:k1', mimeType: 'image/jpeg' }), r.sink, r.download);
    expect(r.saved.map((s) => s.name)).toEqual(['canvas-image-n1.png']);
    expect(r.saved[0].blob).toBe(jpeg);
    expect(r.notices).toEqual([['success', '已下载到 /home/u/Downloads']]);
  });

  it.each([
    ['video', { content: 'blob:v', storageKey: 'media:v' }, 'canvas-video-n1.mp4'],
    ['audio', { content: 'blob:a', storageKey: 'media:a', mimeType: 'audio/wav' }, 'canvas-audio-n1.wav'],
    ['image', { content: 'data:image/webp;base64,AAAA', storageKey: 'image:w' }, 'canvas-image-n1.webp'],
  ])('a %s node saves as the name its kind gives', async (type, metadata, name) => {
    const key = metadata.storageKey;
    const r = recorder({ [key]: jpeg });
    await downloadNode(node(type, metadata), r.sink, r.download);
    expect(r.saved.map((s) => s.name)).toEqual([name]);
  });

  it('a batch image saves under the node and item ids; nodes and items without media download nothing', async () => {
    const r = recorder({ 'image:b': jpeg });
    const batch = node('image', { images: [{ id: 'i2', content: 'blob:x', storageKey: 'image:b' }, { id: 'i3', content: '' }] });
    await downloadBatchImage(batch, 'i2', r.sink, r.download);
    await downloadBatchImage(batch, 'i3', r.sink, r.download);
    await downloadNode(node('text', { content: 'hello' }), r.sink, r.download);
    await downloadNode(node('image', { content: '' }), r.sink, r.download);
    expect(r.saved.map((s) => s.name)).toEqual(['canvas-image-n1-i2.png']);
    expect(r.notices).toEqual([['success', '已下载到 /home/u/Downloads']]);
  });

  it('a failure shows its own message; one without a message shows the fixed text', async () => {
    const r = recorder({});
    await downloadNode(node('image', { content: 'blob:gone', storageKey: 'image:gone' }), r.sink, r.download);
    expect(r.notices).toEqual([['error', '下载失败（HTTP 404）']]);
    const notices: string[] = [];
    await downloadNode(node('image', { content: 'blob:x' }), { success: () => {}, error: (t) => notices.push(t) }, () => Promise.reject(new Error('')));
    expect(notices).toEqual([downloadNotices.failed]);
  });
});

describe('assets from nodes', () => {
  it('an image with a storage key keeps no data URL: the asset refers to the stored blob', () => {
    const made = assetFromNode(node('image', { content: 'blob:http://app.local/9', storageKey: 'image:k9', naturalWidth: 1024, naturalHeight: 768, bytes: 5000, mimeType: 'image/jpeg', prompt: 'a lighthouse at dusk, long exposure' }));
    expect(made).toEqual({
      asset: {
        kind: 'image',
        title: 'a lighthouse at dusk, lo',
        coverUrl: 'blob:http://app.local/9',
        tags: [],
        source: 'Canvas',
        data: { dataUrl: '', storageKey: 'image:k9', width: 1024, height: 768, bytes: 5000, mimeType: 'image/jpeg' },
        metadata: { source: 'canvas', nodeId: 'n1', prompt: 'a lighthouse at dusk, long exposure' },
      },
    });
  });

  it('an inline image keeps its data URL and estimates its bytes; the node size stands in for an unknown natural size', () => {
    const dataUrl = 'data:image/png;base64,AAAABBBB';
    const made = assetFromNode(node('image', { content: dataUrl }));
    expect(made).toMatchObject({ asset: { data: { dataUrl, width: 340, height: 240, bytes: 6, mimeType: 'image/png' } } });
  });

  it.each([
    ['text', { content: '   ' }, 'canvas.projectPage.noTextToSave'],
    ['video', { content: '' }, 'canvas.projectPage.noVideoToSave'],
    ['image', {}, 'canvas.projectPage.noImageToSave'],
  ])('an empty %s node is refused', (type, metadata, error) => {
    expect(assetFromNode(node(type, metadata))).toEqual({ error });
  });

  it('a text keeps its trimmed content; a video its node size and default type', () => {
    expect(assetFromNode(node('text', { content: '  hi there \n' }))).toMatchObject({ asset: { kind: 'text', data: { content: 'hi there' }, coverUrl: '', metadata: { source: 'canvas', nodeId: 'n1' } } });
    expect(assetFromNode(node('video', { content: 'blob:v', storageKey: 'media:v' }, { width: 420, height: 236 }))).toMatchObject({
      asset: { kind: 'video', data: { url: 'blob:v', storageKey: 'media:v', width: 420, height: 236, bytes: 0, mimeType: 'video/mp4' } },
    });
  });
});
