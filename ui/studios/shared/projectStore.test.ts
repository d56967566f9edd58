import type { IDBPDatabase } from 'idb';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { VideoResult } from '../../ai/requestTypes';
import { useAssetStore } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { createDatabaseOpener } from '../../canvas-model/db/openSchemaDatabase';
import { openVelmoraCanvasDb, velmoraCanvasStores } from '../../canvas-model/db/velmoraCanvasDb';
import { cleanupUnusedImages, getImageBlob, uploadImage } from '../../canvas-model/media/imageStore';
import { setImageProbe } from '../../canvas-model/media/probes';
import { pngBlob, signatureProbe } from '../../canvas-model/media/testProbes';
import type { StoredMedia } from '../../canvas-model/types';
import { readyConfig } from '../../canvas/generation/runTestKit';
import type { DirectorProject } from '../director/directorModel';
import { generateDirectorShot, type DirectorGenerateDeps } from '../director/directorGenerate';
import { createDirectorStorage, createDirectorStore } from '../director/directorStore';
import { projectsKey } from './projectStorage';

const storeName = velmoraCanvasStores.directorProjects;
// IndexedDB's own scheduling keeps running for real.
const clockOnly: Parameters<typeof vi.useFakeTimers>[0] = { toFake: ['setTimeout', 'clearTimeout', 'Date'] };
let dbCount = 0;

/** A store over a database of its own, with every write it makes counted. */
function setup(open: () => Promise<IDBPDatabase> = createDatabaseOpener(`director-test-${(dbCount += 1)}`, Object.values(velmoraCanvasStores))) {
  const storage = createDirectorStorage(open);
  const writes: DirectorProject[][] = [];
  storage.onWritten((w) => writes.push(w.value));
  const store = createDirectorStore(storage);
  const stored = async () => (await open()).get(storeName, projectsKey) as Promise<DirectorProject[] | undefined>;
  const put = async (value: unknown) => (await open()).put(storeName, value, projectsKey);
  return { store, writes, stored, put, open };
}

const state = (s: ReturnType<typeof setup>['store']) => s.store.getState();
/** Lets every timer fire and waits for the writes they started (IndexedDB runs on real time). */
async function settle(t: ReturnType<typeof setup>) {
  await vi.advanceTimersByTimeAsync(2000);
  await t.store.storage.flush();
  await new Promise((r) => setImmediate(r));
}

afterEach(() => {
  vi.useRealTimers();
  setImageProbe(null);
});

describe('Director project storage', () => {
  it('writes a burst of edits once, and an edit made just before a switch is kept', async () => {
    vi.useFakeTimers(clockOnly);
    const t = setup();
    await t.store.ensureLoaded();
    await t.store.createNew();
    await settle(t);
    t.writes.length = 0;
    const shotId = state(t.store).current!.shots[0].id;
    for (const text of ['街', '街道', '街道上', '街道上的']) {
      t.store.editShot(shotId, { scene: text });
      await vi.advanceTimersByTimeAsync(100);
    }
    await settle(t);
    expect(t.writes).toHaveLength(1);
    expect(t.writes[0][0].shots[0].scene).toBe('街道上的');

    const edited = state(t.store).current!.id;
    t.store.editShot(shotId, { visual: '逆光' });
    await vi.advanceTimersByTimeAsync(100);
    t.store.select(state(t.store).projects[1].id);
    await vi.advanceTimersByTimeAsync(0);
    const list = await t.stored();
    expect(list!.find((p) => p.id === edited)!.shots[0].visual).toBe('逆光');
  });

  it('caps a long run of typing at a write a second', async () => {
    vi.useFakeTimers(clockOnly);
    const t = setup();
    await t.store.ensureLoaded();
    await settle(t);
    t.writes.length = 0;
    const shotId = state(t.store).current!.shots[0].id;
    for (let i = 0; i < 50; i += 1) {
      t.store.editShot(shotId, { visual: 'x'.repeat(i + 1) });
      await vi.advanceTimersByTimeAsync(100);
    }
    await settle(t);
    // Five seconds of typing: the cap writes at each second.
    expect(t.writes.length).toBeGreaterThanOrEqual(5);
    expect(t.writes.length).toBeLessThanOrEqual(6);
  });

  it.each([
    ['a read that fails', 'read'],
    ['a stored value that is not a list', { title: 'not a list' }],
  ])('writes nothing after %s and leaves the stored value as it was', async (_name, fault) => {
    vi.useFakeTimers(clockOnly);
    const real = createDatabaseOpener(`director-test-${(dbCount += 1)}`, Object.values(velmoraCanvasStores));
    const original = fault === 'read' ? [{ id: 'kept', title: '原有项目', shots: [] }] : fault;
    await (await real()).put(storeName, original, projectsKey);
    let failReads = fault === 'read';
    const open = async () => {
      const db = await real();
      if (!failReads) return db;
      return { ...db, get: () => Promise.reject(new Error('disk gone')), put: db.put.bind(db) } as unknown as typeof db;
    };
    const t = setup(open);
    await t.store.ensureLoaded();
    expect(state(t.store).status).toBe('failed');
    // The page goes on in memory: edits, a new project, a save, a delete.
    const shotId = state(t.store).current!.shots[0].id;
    t.store.editShot(shotId, { scene: '只在内存里' });
    await t.store.createNew();
    await t.store.saveNow();
    await t.store.deleteCurrent();
    await t.store.flush();
    await settle(t);
    expect(t.writes).toEqual([]);
    failReads = false;
    expect(await (await real()).get(storeName, projectsKey)).toEqual(original);
  });

  it('stores a new project 1 after the only project is deleted', async () => {
    vi.useFakeTimers(clockOnly);
    const t = setup();
    await t.store.ensureLoaded();
    await settle(t);
    const first = state(t.store).current!.id;
    await t.store.deleteCurrent();
    await settle(t);
    const list = await t.stored();
    expect(list).toHaveLength(1);
    expect(list![0].id).not.toBe(first);
    expect(list![0].title).toBe('未命名分镜 1');
  });

  it('restores a shot stored as "generating" as idle', async () => {
    const t = setup();
    await t.put([{ id: 'p', title: 'p', description: '', platform: '短视频', createdAt: '', updatedAt: '', shots: [{ id: 's', title: '镜头 1', status: 'generating' }] }]);
    await t.store.ensureLoaded();
    expect(state(t.store).current!.shots[0].status).toBe('idle');
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('a shot result', () => {
  it.each([
    ['another project is shown', 'switch'],
    ['a new project was made', 'new'],
  ])('lands in the project that started it when %s', async (_name, move) => {
    vi.useFakeTimers(clockOnly);
    useAiConfigStore.setState({ config: readyConfig() });
    const t = setup();
    await t.store.ensureLoaded();
    await t.store.createNew();
    const started = state(t.store).current!;
    const other = state(t.store).projects[1];
    const answer = deferred<VideoResult>();
    const deps: DirectorGenerateDeps = {
      store: t.store,
      generateVideo: () => answer.promise,
      storeVideoResult: async (): Promise<StoredMedia> => ({ url: 'blob:v', storageKey: 'video:v1', bytes: 9, mimeType: 'video/mp4' }),
      addAsset: () => undefined,
    };
    const run = generateDirectorShot(started, started.shots[0], deps);
    if (move === 'switch') t.store.select(other.id);
    else await t.store.createNew();
    answer.resolve({ url: 'https://kit/v.mp4', mimeType: 'video/mp4' });
    await run;
    await settle(t);
    const list = (await t.stored())!;
    const shotOf = (id: string) => list.find((p) => p.id === id)!.shots[0];
    expect(shotOf(started.id)).toMatchObject({ status: 'success', output: { storageKey: 'video:v1', width: 1280, height: 720 } });
    for (const p of list.filter((p) => p.id !== started.id)) expect(p.shots[0]).toMatchObject({ status: 'idle' });
    expect(list.filter((x) => x.shots[0].output)).toHaveLength(1);
    expect(Object.keys(state(t.store).running)).toEqual([]);
  });
});

describe('media of a working copy', () => {
  beforeAll(async () => {
    await useCanvasStore.persistence.loaded;
    await useAssetStore.persistence.loaded;
  });

  it('keeps a frame chosen after a failed load through a clean-up past the upload grace', async () => {
    vi.useFakeTimers(clockOnly);
    setImageProbe(signatureProbe());
    await (await openVelmoraCanvasDb()).put(storeName, 'not a list', projectsKey);
    const t = setup(openVelmoraCanvasDb);
    await t.store.ensureLoaded();
    expect(state(t.store).status).toBe('failed');
    const frame = await uploadImage(pngBlob());
    const stray = await uploadImage(pngBlob());
    t.store.editShot(state(t.store).current!.shots[0].id, { firstFrame: { id: 'f', name: 'f.png', type: 'image/png', dataUrl: frame.url, storageKey: frame.storageKey } });
    vi.setSystemTime(Date.now() + 121_000);
    await cleanupUnusedImages({});
    expect(await getImageBlob(frame.storageKey!)).toBeDefined();
    // The sweep did run: what nothing refers to is gone.
    expect(await getImageBlob(stray.storageKey!)).toBeUndefined();
  });
});
