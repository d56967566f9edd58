import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { t } from '../../app/i18n';
import { imageLogStore } from '../../canvas-model/db/generationLogStore';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import type { ImageGenerationLog } from '../../canvas-model/generationLogs';
import { createImageStore } from '../../canvas-model/media/imageStore';
import { setImageProbe } from '../../canvas-model/media/probes';
import { pngBlob, signatureProbe } from '../../canvas-model/media/testProbes';
import { buildImageLog, loadImageLogs, repairImageLog, restoreImageLog, stripImageLogData } from './imageLogs';

const remote = 'https://cdn.example.test/remote.png';
const untitled = t('workbench.untitled');

beforeEach(async () => {
  // The list is read only where a window exists.
  vi.stubGlobal('window', globalThis);
  setImageProbe(signatureProbe(new Set([remote])));
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear(endlessBoardStores.imageFiles), db.clear(endlessBoardStores.imageGenerationLogs)]);
});
afterEach(() => {
  setImageProbe(null);
  vi.unstubAllGlobals();
});

const config = { model: 'ch:gpt-image-2', imageModel: 'ch:gpt-image-2', quality: 'high', size: '1:1', count: '3' };

describe('a built log', () => {
  it.each([
    ['a long prompt', 'A lighthouse at dusk over a calm sea', 'A lighthouse'],
    ['a prompt of astral-plane characters, cut by UTF-16 units', '😀😀😀😀😀😀😀', '😀😀😀😀😀😀'],
    ['a short prompt', 'cat', 'cat'],
    ['an empty prompt', '', untitled],
  ])('is titled from %s', (_label, prompt, title) => {
    const log = buildImageLog({ prompt, model: 'm', config, references: [], durationMs: 1, successCount: 1, failCount: 0, status: 'success', images: [] });
    expect(log.title).toBe(title);
  });
});

describe('stored and re-linked through the real image store', () => {
  it('blanks URLs with a key, keeps a remote one, re-links through a fresh store, and a removed blob gives ""', async () => {
    const store = createImageStore();
    const [a, b] = [await store.uploadImage(pngBlob()), await store.uploadImage(pngBlob())];
    const kept = await store.uploadImage(remote);
    expect(kept.storageKey).toBeUndefined();
    const image = (s: typeof a, id: string) => ({ id, dataUrl: s.url, storageKey: s.storageKey, durationMs: 5, width: 1, height: 1, bytes: s.bytes, mimeType: s.mimeType });
    const log = buildImageLog({
      prompt: 'p',
      model: 'm',
      config,
      references: [{ id: 'r', name: 'ref.png', type: 'image/png', dataUrl: a.url, storageKey: a.storageKey }],
      durationMs: 9,
      successCount: 3,
      failCount: 0,
      status: 'success',
      images: [image(a, 'i1'), image(b, 'i2'), { ...image(kept, 'i3'), storageKey: undefined }],
    });
    expect(await imageLogStore.put(stripImageLogData(log))).toBe(true);

    const stored = (await imageLogStore.getAll())[0] as unknown as ImageGenerationLog;
    expect(stored.references[0].dataUrl).toBe('');
    expect(stored.images.map((i) => i.dataUrl)).toEqual(['', '', remote]);
    expect(stored.thumbnails).toEqual([]);
    // Loading the list links nothing.
    expect((await loadImageLogs())[0].images.map((i) => i.dataUrl)).toEqual(['', '', remote]);

    // A store of a new page load knows none of the old URLs.
    const fresh = createImageStore();
    await fresh.deleteStoredImages([b.storageKey!]);
    const restored = await restoreImageLog(stored as never, fresh.resolveImageUrl);
    const [ra, rb, rc] = restored.images.map((i) => i.dataUrl);
    expect(ra).toMatch(/^blob:/);
    expect(ra).not.toBe(a.url);
    expect((await (await fetch(ra)).blob()).size).toBe(a.bytes);
    expect(rb).toBe('');
    expect(rc).toBe(remote);
    expect(restored.references[0].dataUrl).toMatch(/^blob:/);
    expect(restored.thumbnails).toEqual([ra, remote]);
  });
});

describe('held URLs', () => {
  it('a released hold revokes its URL; a URL resolveImageUrl handed out stays; holds are counted', async () => {
    const first = createImageStore();
    const a = await first.uploadImage(pngBlob());
    const b = await first.uploadImage(pngBlob());
    const store = createImageStore();

    const h1 = await store.holdImageUrl(a.storageKey!);
    const h2 = await store.holdImageUrl(a.storageKey!);
    expect(h2.url).toBe(h1.url);
    h1.release();
    h1.release();
    expect((await (await fetch(h2.url)).blob()).size).toBe(a.bytes);
    h2.release();
    await expect(fetch(h2.url)).rejects.toThrow();
    expect(store.liveObjectUrls()).toBe(0);

    const held = await store.holdImageUrl(b.storageKey!);
    const handed = await store.resolveImageUrl(b.storageKey);
    expect(handed).toBe(held.url);
    held.release();
    expect((await (await fetch(handed)).blob()).size).toBe(b.bytes);
    expect(await store.resolveImageUrl(b.storageKey)).toBe(handed);

    await first.deleteStoredImages([a.storageKey!]);
    expect((await store.holdImageUrl(a.storageKey!)).url).toBe('');
  });
});

describe('records of older versions and of synchronisation', () => {
  const cases: { label: string; record: Record<string, unknown>; expected: Partial<ImageGenerationLog> }[] = [
    {
      label: 'a bare record',
      record: { id: 'x', createdAt: 5 },
      expected: {
        title: untitled,
        prompt: '',
        model: '',
        config: { model: '', imageModel: '', quality: '', size: '', count: '1' },
        durationMs: 0,
        successCount: 0,
        failCount: 0,
        imageCount: 0,
        status: 'success',
        images: [],
        references: [],
      },
    },
    {
      label: 'a record without config',
      record: { id: 'x', createdAt: 5, model: 'old:m', title: 'Old title', imageCount: 4, size: '1024x1024', quality: 'low' },
      expected: {
        title: 'Old title',
        prompt: 'Old title',
        config: { model: 'old:m', imageModel: 'old:m', quality: 'low', size: '1024x1024', count: '4' },
        successCount: 4,
        imageCount: 4,
        size: '1024x1024',
        quality: 'low',
      },
    },
    {
      label: 'a stored successCount of 0, failed',
      record: { id: 'x', createdAt: 5, successCount: 0, failCount: 2, imageCount: 2, status: 'failed' },
      expected: { successCount: 0, failCount: 2, imageCount: 2, status: 'failed', config: { model: '', imageModel: '', quality: '', size: '', count: '2' } },
    },
    {
      label: 'only a successCount',
      record: { id: 'x', createdAt: 5, successCount: 3, model: 'm', config: { size: '16:9' } },
      expected: { title: 'm', imageCount: 3, size: '16:9', config: { model: 'm', imageModel: 'm', quality: '', size: '16:9', count: '3' } },
    },
  ];
  it.each(cases)('$label', ({ record, expected }) => {
    expect(repairImageLog(record)).toMatchObject(expected);
  });

  it('fills a missing id and time, and drops fields it does not know', () => {
    vi.setSystemTime(new Date('2026-01-02T03:04:05Z'));
    try {
      const log = repairImageLog({ foo: 1 });
      expect(log.id).toMatch(/^[A-Za-z0-9_-]{21}$/);
      expect(log.createdAt).toBe(Date.parse('2026-01-02T03:04:05Z'));
      expect(log.time).not.toBe('');
      expect(log).not.toHaveProperty('foo');
    } finally {
      vi.useRealTimers();
    }
  });

  it('lists newest first and an unreadable store as none', async () => {
    await imageLogStore.put({ ...repairImageLog({ id: 'old', createdAt: 1 }) });
    await imageLogStore.put({ ...repairImageLog({ id: 'new', createdAt: 9 }) });
    expect((await loadImageLogs()).map((l) => l.id)).toEqual(['new', 'old']);
    expect(await loadImageLogs({ getAll: () => Promise.reject(new Error('gone')) } as never)).toEqual([]);
  });
});
