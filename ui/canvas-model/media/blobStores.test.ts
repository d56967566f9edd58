import type { IDBPDatabase } from 'idb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { t } from '../../app/i18n';
import { useCanvasStore } from '../canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import { openVelmoraCanvasDb, velmoraCanvasStores } from '../db/velmoraCanvasDb';
import { registerCleanupSource, type CleanupSourceStatus } from './blobCleanup';
import { freshUploadGraceMs } from './blobTable';
import { createImageStore, ImageResponseError, ImageStore } from './imageStore';
import { MediaStore } from './mediaStore';
import { setImageProbe, setMediaProbe } from './probes';
import { collectStorageKeys, isMediaStorageKey, mediaDataUrlToBlob } from './storageKeys';
import { pngBlob, pngDataUrl, signatureProbe } from './testProbes';

const imageKeys = async () => (await (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.imageFiles)).sort();
const mediaKeys = async () => (await (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.mediaFiles)).sort();
const readFailed = t('common.imageReadFailed');

let assetsStatus: CleanupSourceStatus = 'ready';
let assetRoots: unknown = [];

beforeAll(async () => {
  await useCanvasStore.persistence.loaded;
});
beforeEach(async () => {
  setImageProbe(signatureProbe(new Set(['https://cdn.example.test/remote.png'])));
  assetsStatus = 'ready';
  assetRoots = [];
  registerCleanupSource('assets', { status: () => assetsStatus, roots: () => assetRoots });
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear('image_files'), db.clear('media_files'), db.clear('video_generation_logs'), db.clear('image_generation_logs')]);
  const studio = await openVelmoraCanvasDb();
  await Promise.all([studio.clear('director_projects'), studio.clear('ecommerce_projects')]);
});
afterEach(() => {
  setImageProbe(null);
  setMediaProbe(null);
  vi.useRealTimers();
});

describe('image store uploads', () => {
  it('stores the same file twice under two keys; deleting one leaves the other working', async () => {
    const file = new File([pngBlob()], 'a.png', { type: 'image/png' });
    const a = await ImageStore.uploadImage(file);
    const b = await ImageStore.uploadImage(file);
    expect(a.storageKey).toMatch(/^image:[A-Za-z0-9_-]{21}$/);
    expect(b.storageKey).not.toBe(a.storageKey);
    expect(a).toMatchObject({ width: 1, height: 1, bytes: file.size, mimeType: 'image/png' });
    await ImageStore.deleteStoredImages([a.storageKey!, a.storageKey!]);
    expect(await imageKeys()).toEqual([b.storageKey]);
    expect(await ImageStore.resolveImageUrl(b.storageKey, '')).toBe(b.url);
    expect((await (await fetch(b.url)).arrayBuffer()).byteLength).toBe(file.size);
    await expect(fetch(a.url)).rejects.toThrow();
  });

  it.each([
    ['a data URL', pngDataUrl],
    ['a blob: URL', () => URL.createObjectURL(pngBlob())],
  ])('stores an image given as %s', async (_label, source) => {
    const stored = await ImageStore.uploadImage(typeof source === 'function' ? source() : source);
    expect(stored.storageKey).toBeDefined();
    expect(await imageKeys()).toEqual([stored.storageKey]);
  });

  it('refuses a text file and leaves no key behind', async () => {
    await expect(ImageStore.uploadImage(new File(['just text'], 'notes.txt', { type: 'text/plain' }))).rejects.toThrow(readFailed);
    expect(await imageKeys()).toEqual([]);
  });

  it('removes a blob already written when the caller aborts right after the write', async () => {
    const controller = new AbortController();
    const real = await openEndlessBoardDb();
    // A database whose put lets the caller abort the moment the blob is in.
    const open = async () =>
      new Proxy(real, {
        get(target, prop, receiver) {
          if (prop === 'put')
            return async (...args: unknown[]) => {
              const key = await (target.put as (...a: unknown[]) => Promise<IDBValidKey>)(...args);
              expect(await imageKeys()).toHaveLength(1);
              controller.abort(new Error('stopped by user'));
              return key;
            };
          const value = Reflect.get(target, prop, receiver);
          return typeof value === 'function' ? value.bind(target) : value;
        },
      }) as IDBPDatabase;
    const store = createImageStore({ open });
    await expect(store.uploadImage(pngBlob(), { signal: controller.signal })).rejects.toThrow('stopped by user');
    expect(await imageKeys()).toEqual([]);
  });

  it('rejects at once with an AbortError when the signal was already aborted with a non-error reason', async () => {
    const controller = new AbortController();
    controller.abort('plain text');
    await expect(ImageStore.uploadImage(pngBlob(), { signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(await imageKeys()).toEqual([]);
  });

  it.each([
    ['network failure, the web view shows it: kept remote', 'https://cdn.example.test/remote.png', () => Promise.reject(new TypeError('fetch failed')), { url: 'https://cdn.example.test/remote.png', width: 640, height: 480, bytes: 0, mimeType: '' }],
    ['network failure, no picture either: the download error', 'https://cdn.example.test/missing.png', () => Promise.reject(new TypeError('fetch failed')), 'fetch failed'],
    ['status not OK: ImageResponseError, no probe', 'https://cdn.example.test/remote.png', async () => new Response('no', { status: 404 }), readFailed],
    ['downloaded bytes stored', 'https://cdn.example.test/ok.png', async () => new Response(pngBlob()), 'stored'],
  ] as const)('remote image: %s', async (_label, url, fetchRemote, expected) => {
    const probed: string[] = [];
    setImageProbe(signatureProbe(new Set(['https://cdn.example.test/remote.png']), (u) => probed.push(u)));
    const store = createImageStore({ fetchRemote });
    const result = store.uploadImage(url);
    if (expected === 'stored') {
      expect((await result).storageKey).toMatch(/^image:/);
    } else if (typeof expected === 'string') {
      await expect(result).rejects.toThrow(expected);
    } else {
      const stored = await result;
      expect(stored).toEqual(expected);
      expect(stored.storageKey).toBeUndefined();
    }
    if (expected === readFailed) {
      await expect(result).rejects.toBeInstanceOf(ImageResponseError);
      expect(probed).toEqual([]);
    }
  });

  it('fails a download that outlasts ten minutes with ImageTimeoutError', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fetchRemote = (_: string, init?: RequestInit) =>
      new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    const result = createImageStore({ fetchRemote }).uploadImage('https://cdn.example.test/slow.png');
    const outcome = expect(result).rejects.toMatchObject({ name: 'ImageTimeoutError', message: readFailed });
    await vi.advanceTimersByTimeAsync(600_000);
    await outcome;
  });
});

describe('resolving keys', () => {
  it.each([
    ['image, stale blob: fallback', 'image', ' BLOB:velmora://localhost/x ', ''],
    ['image, remote fallback', 'image', 'https://cdn.example.test/a.png', 'https://cdn.example.test/a.png'],
    ['media, stale blob: fallback', 'media', 'blob:velmora://localhost/x', 'blob:velmora://localhost/x'],
  ] as const)('a deleted key (%s)', async (_label, store, fallback, expected) => {
    if (store === 'image') {
      const { storageKey } = await ImageStore.uploadImage(pngBlob());
      await ImageStore.deleteStoredImages([storageKey!]);
      expect(await ImageStore.resolveImageUrl(storageKey, fallback)).toBe(expected);
    } else {
      const { storageKey } = await MediaStore.uploadMedia(new Blob(['x'], { type: 'audio/mpeg' }), 'audio');
      await MediaStore.deleteStoredMedia([storageKey!]);
      expect(await MediaStore.resolveMediaUrl(storageKey, fallback)).toBe(expected);
    }
  });

  it('re-creates one URL per key after the page cache is gone, and turns a key into a data URL', async () => {
    const { storageKey } = await ImageStore.uploadImage(pngBlob());
    const fresh = createImageStore();
    const url = await fresh.resolveImageUrl(storageKey, 'blob:dead');
    expect(url).toMatch(/^blob:/);
    expect(await fresh.resolveImageUrl(storageKey)).toBe(url);
    expect(await fresh.imageToDataUrl({ storageKey, url: 'https://unused.example.test/' })).toBe(pngDataUrl);
    expect(await fresh.imageToDataUrl({ dataUrl: 'data:image/gif;base64,R0lG' })).toBe('data:image/gif;base64,R0lG');
    expect(await fresh.imageToDataUrl({})).toBe('');
  });
});

describe('media store', () => {
  it('stores video and audio with their probed sizes and durations', async () => {
    setMediaProbe(async (_url, kind) => (kind === 'video' ? { width: 0, height: 0, durationMs: 1234.6 } : { durationMs: 5000 }));
    const video = await MediaStore.uploadMedia(new Blob(['v'], { type: 'video/mp4' }), 'video');
    const audio = await MediaStore.uploadMedia(new Blob(['a']), 'audio');
    const file = await MediaStore.uploadMedia(mediaDataUrlToBlob('data:,hello'));
    expect(video).toMatchObject({ width: 1280, height: 720, durationMs: 1235, mimeType: 'video/mp4', bytes: 1 });
    expect(video.storageKey).toMatch(/^video:[A-Za-z0-9_-]{21}$/);
    expect(audio).toMatchObject({ durationMs: 5000, mimeType: 'application/octet-stream' });
    expect(audio.width).toBeUndefined();
    expect(file.storageKey).toMatch(/^file:/);
    expect(await (await MediaStore.getMediaBlob(file.storageKey!))!.text()).toBe('hello');
  });

  it.each([
    ['base64 with whitespace', 'data:text/plain;base64,aGVs\n bG8=', 'text/plain', 'hello'],
    ['percent-encoded', 'data:text/plain,h%C3%A9%20x', 'text/plain', 'hé x'],
    ['no type', 'data:;base64,aGk=', 'application/octet-stream', 'hi'],
  ])('decodes a data URL: %s', async (_label, url, type, text) => {
    const blob = mediaDataUrlToBlob(url);
    expect(blob.type).toBe(type);
    expect(await blob.text()).toBe(text);
  });

  it('refuses text without a comma', () => {
    expect(() => mediaDataUrlToBlob('data:text/plain')).toThrow('Invalid data URL');
  });
});

describe('key walk', () => {
  it('finds keys at any depth in records and lists, and ignores URLs and non-text keys', () => {
    const root = { a: [{ b: { storageKey: 'image:1', content: 'image:not-a-key-field' } }], c: { d: [[{ storageKey: 'video:2' }]] }, e: { storageKey: 7 } };
    expect([...ImageStore.collectImageStorageKeys(root)]).toEqual(['image:1']);
    expect([...collectStorageKeys(root, isMediaStorageKey)].sort()).toEqual(['image:1', 'video:2']);
  });
});

describe('clean-up', () => {
  async function seed() {
    const img = (name: string) => ImageStore.setImageBlob(`image:${name}`, pngBlob());
    const med = (name: string) => MediaStore.setMediaBlob(name, new Blob([name], { type: 'video/mp4' }));
    await Promise.all(['log', 'director', 'ecommerce', 'asset', 'extra', 'dead'].map(img));
    await Promise.all(['video:log', 'video:director', 'audio:ecommerce', 'video:dead'].map(med));
    const db = await openEndlessBoardDb();
    await db.put('video_generation_logs', { id: 'l1', references: [{ storageKey: 'image:log' }], video: { storageKey: 'video:log' } }, 'l1');
    const studio = await openVelmoraCanvasDb();
    await studio.put(velmoraCanvasStores.directorProjects, [{ shots: [{ firstFrame: { storageKey: 'image:director' }, output: { storageKey: 'video:director' } }] }], 'projects');
    await studio.put(velmoraCanvasStores.ecommerceProjects, [{ logo: { storageKey: 'image:ecommerce' }, items: [{ output: { storageKey: 'audio:ecommerce' } }] }], 'projects');
    assetRoots = [{ kind: 'image', data: { storageKey: 'image:asset' } }];
    // Blobs set under a key stay protected for a while, like fresh uploads.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1);
  }

  const runBoth = async (roots: unknown) => {
    await ImageStore.cleanupUnusedImages(roots);
    await MediaStore.cleanupUnusedMedia(roots);
  };

  it('keeps keys that only a log or a studio project holds, in both stores, and deletes the rest', async () => {
    await seed();
    await runBoth({ extra: { history: [[{ metadata: { storageKey: 'image:extra' } }]] } });
    expect(await imageKeys()).toEqual(['image:asset', 'image:director', 'image:ecommerce', 'image:extra', 'image:log']);
    expect(await mediaKeys()).toEqual(['audio:ecommerce', 'video:director', 'video:log']);
  });

  it.each(['loading', 'failed'] as const)('deletes nothing while the asset list is %s', async (status) => {
    await seed();
    assetsStatus = status;
    await runBoth({});
    expect(await imageKeys()).toHaveLength(6);
    expect(await mediaKeys()).toHaveLength(4);
  });

  it('never collects an upload in flight, nor a fresh one before its grace ends', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const base = signatureProbe();
    setImageProbe(async (url, options) => {
      await gate;
      return base(url, options);
    });
    const pending = ImageStore.uploadImage(pngBlob());
    await runBoth({});
    release();
    const { storageKey } = await pending;
    await runBoth({});
    expect(await imageKeys()).toEqual([storageKey]);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1);
    await runBoth({});
    expect(await imageKeys()).toEqual([]);
  });
});
