import { afterEach, describe, expect, it, vi } from 'vitest';

import { downloadMedia, saveBlobToDownloads, type DownloadDeps } from './downloads';

const saved: Array<[string, number]> = [];
function deps(over: Partial<DownloadDeps> = {}): DownloadDeps {
  return {
    getImageBlob: async () => undefined,
    getMediaBlob: async () => undefined,
    fetchRemote: async () => new Response('remote'),
    fetchLocal: async () => new Response('local'),
    save: async (blob, name) => {
      saved.push([name, blob.size]);
      return { name, folder: null };
    },
    ...over,
  };
}

afterEach(() => {
  saved.length = 0;
  vi.unstubAllGlobals();
});

describe('downloadMedia', () => {
  it.each([
    ['a missing blob without a URL', { storageKey: 'image:gone', kind: 'image', filename: 'a.png' }, deps(), '本地文件不存在，请重新生成后再下载'],
    ['an empty stored blob', { storageKey: 'video:v', kind: 'video', filename: 'a.mp4' }, deps({ getMediaBlob: async () => new Blob([]) }), '本地文件不存在，请重新生成后再下载'],
    ['an empty body', { url: 'https://cdn.test/a.png', filename: 'a.png' }, deps({ fetchRemote: async () => new Response('') }), '本地文件不存在，请重新生成后再下载'],
    ['a 404', { url: 'HTTPS://cdn.test/a.png', filename: 'a.png' }, deps({ fetchRemote: async () => new Response('no', { status: 404 }) }), '下载失败（HTTP 404）'],
    ['a refused address', { url: 'http://cdn.test/a.png', filename: 'a.png' }, deps({ fetchRemote: () => Promise.reject(new Error('url not allowed on the configured scope: http://cdn.test/a.png')) }), 'url not allowed on the configured scope: http://cdn.test/a.png'],
  ])('fails for %s', async (_label, request, d, text) => {
    await expect(downloadMedia(request, d)).rejects.toThrow(text);
    expect(saved).toEqual([]);
  });

  it.each([
    ['the image store for an image', { storageKey: 'image:i', kind: 'image', url: 'https://x.test/a', filename: 'i.png' }, 3],
    ['the media store otherwise', { storageKey: 'audio:a', kind: 'audio', filename: 'a.mp3' }, 2],
    ['the host for https', { url: 'https://x.test/a', filename: 'r.bin' }, 6],
    ['the page for blob: and data:', { url: 'data:text/plain,hi', filename: 'l.bin' }, 5],
  ])('reads from %s', async (_label, request, size) => {
    const d = deps({ getImageBlob: async () => new Blob(['img']), getMediaBlob: async () => new Blob(['au']) });
    expect((await downloadMedia(request, d)).name).toBe(request.filename);
    expect(saved).toEqual([[request.filename, size]]);
  });
});

describe('saveBlobToDownloads outside the shell', () => {
  it('refuses an empty blob, and otherwise downloads through a link under the safe name', async () => {
    await expect(saveBlobToDownloads(new Blob([]), 'a.png')).rejects.toThrow('下载文件为空，请重新生成后再下载');
    const clicked: string[] = [];
    vi.stubGlobal('document', {
      body: { appendChild: () => undefined },
      createElement: () => ({ style: {}, click() { clicked.push((this as unknown as { download: string }).download); }, remove: () => undefined }),
    });
    expect((await saveBlobToDownloads(new Blob(['x']), ' a:b?.png ')).name).toBe('a_b_.png');
    expect(clicked).toEqual(['a_b_.png']);
  });
});
