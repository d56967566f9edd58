import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { t } from '../../app/i18n';
import type { AiConfig } from '../../ai/types';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import type { ImageGenerationLog } from '../../canvas-model/generationLogs';
import { registerCleanupSource } from '../../canvas-model/media/blobCleanup';
import { freshUploadGraceMs } from '../../canvas-model/media/blobTable';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { setImageProbe } from '../../canvas-model/media/probes';
import { pngBlob, pngDataUrl, signatureProbe } from '../../canvas-model/media/testProbes';
import { imageRunCount } from './imageLogs';
import { imageStudioCleanup, retryImageSlot, runImageGeneration, type ImageRequest, type ImageRunDeps } from './imageRun';

const request = (references: ImageRequest['references'] = []): ImageRequest => ({
  prompt: 'a red fox',
  model: 'ch:img',
  config: { model: 'ch:img', imageModel: 'ch:img', quality: 'high', size: '1:1', count: '1' } as AiConfig,
  references,
});

/** Fake clients whose nth call (from 1) fails when listed; uploads keep the address. */
function deps(failing: number[] = [], saved: ImageGenerationLog[] = []) {
  let calls = 0;
  const answer = async () => {
    calls += 1;
    const n = calls;
    if (failing.includes(n)) throw new Error(`slot ${n} refused`);
    return [{ id: `g${n}`, dataUrl: `https://img.test/${n}.png` }];
  };
  const d: ImageRunDeps & { calls(): number } = {
    generate: vi.fn(answer),
    edit: vi.fn(answer),
    upload: async (source) => ({ url: source, storageKey: `image:${source.slice(-5)}`, width: 2, height: 3, bytes: 10, mimeType: 'image/png' }),
    saveLog: async (log) => {
      saved.push(log);
      return true;
    },
    now: () => 0,
    calls: () => calls,
  };
  return d;
}

describe('a run', () => {
  it.each([
    ['0', 1],
    ['', 1],
    ['abc', 1],
    ['3', 3],
    ['25', 10],
  ])('with count %j makes %i requests and logs that count', async (count, n) => {
    const saved: ImageGenerationLog[] = [];
    const d = deps([], saved);
    const out = await runImageGeneration(request(), imageRunCount(count), () => {}, d);
    await out.written;
    expect(d.calls()).toBe(n);
    expect(saved[0].config.count).toBe(String(n));
    expect(saved[0].imageCount).toBe(n);
  });

  it('of three with one failing: two images, one failed cell, both counts, references sent through edit', async () => {
    const saved: ImageGenerationLog[] = [];
    const d = deps([2], saved);
    const seen: { index: number; status: string; error?: string }[] = [];
    const refs = [{ id: 'r', name: 'r.png', type: 'image/png', dataUrl: 'blob:x', storageKey: 'image:r' }];
    const out = await runImageGeneration(request(refs), 3, (index, slot) => seen.push({ index, status: slot.status, error: slot.error }), d);
    await out.written;
    expect(d.generate).not.toHaveBeenCalled();
    expect(seen.sort((a, b) => a.index - b.index).map((s) => s.status)).toEqual(['success', 'failed', 'success']);
    expect(out.error).toBe('slot 2 refused');
    expect(saved[0]).toMatchObject({ successCount: 2, failCount: 1, imageCount: 3, status: 'success', references: refs });
    expect(saved[0].images.map((i) => i.id)).toEqual(['g1', 'g3']);
  });

  it('that fails whole still writes a failed log; an empty answer fails with the missing-result text', async () => {
    const saved: ImageGenerationLog[] = [];
    const d = { ...deps([], saved), generate: async () => [] };
    const out = await runImageGeneration(request(), 1, () => {}, d);
    await out.written;
    expect(out.error).toBe(t('imageWorkbench.missingResult'));
    expect(saved[0]).toMatchObject({ status: 'failed', successCount: 0, failCount: 1, images: [] });
  });

  it('a retry is logged alone with count "1"; a failed retry logs nothing', async () => {
    const saved: ImageGenerationLog[] = [];
    const d = deps([2], saved);
    await (await retryImageSlot({ ...request(), config: { ...request().config, count: '4' } as AiConfig }, d)).written;
    await expect(retryImageSlot(request(), d)).rejects.toThrow('slot 2 refused');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ config: { count: '1' }, imageCount: 1, successCount: 1, failCount: 0 });
  });
});

describe('media only the studio refers to', () => {
  beforeAll(async () => {
    await useCanvasStore.persistence.loaded;
  });
  beforeEach(async () => {
    setImageProbe(signatureProbe());
    registerCleanupSource('assets', { status: () => 'ready', roots: () => [] });
    const db = await openEndlessBoardDb();
    await Promise.all([db.clear(endlessBoardStores.imageFiles), db.clear(endlessBoardStores.imageGenerationLogs)]);
  });
  afterEach(() => {
    imageStudioCleanup.setStrip(null);
    setImageProbe(null);
    vi.useRealTimers();
  });
  const keys = async () => (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.imageFiles);

  it('a strip reference and an unlogged result outlive the upload grace; once logged elsewhere, the sweep may take them', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const ref = await ImageStore.uploadImage(pngBlob());
    imageStudioCleanup.setStrip([{ id: 'r', name: 'r.png', type: 'image/png', dataUrl: ref.url, storageKey: ref.storageKey }]);
    let finishWrite: (ok: boolean) => void = () => {};
    const d: ImageRunDeps = {
      generate: async () => [{ id: 'g', dataUrl: pngDataUrl }],
      edit: async () => [],
      upload: (source) => ImageStore.uploadImage(source),
      // The log's write is still under way.
      saveLog: () => new Promise<boolean>((resolve) => (finishWrite = resolve)),
      now: () => 0,
    };
    const out = await runImageGeneration(request(), 1, () => {}, d);
    const resultKey = out.images[0].storageKey!;
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1000);

    await ImageStore.cleanupUnusedImages([]);
    expect((await keys()).sort()).toEqual([ref.storageKey, resultKey].sort());

    // The write failed and the strip was left: nothing refers to them any more.
    finishWrite(false);
    await out.written;
    imageStudioCleanup.setStrip(null);
    await ImageStore.cleanupUnusedImages([]);
    expect(await keys()).toEqual([]);
  });
});
