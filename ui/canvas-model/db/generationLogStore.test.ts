import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { ImageGenerationLog, VideoGenerationLog } from '../generationLogs';
import { noteSaveSuccess, setSaveFailureNotice } from '../persist/saveNotice';
import { endlessBoardStores, openEndlessBoardDb } from './endlessBoardDb';
import { imageLogStore, videoLogStore } from './generationLogStore';

function imageLog(id: string, prompt = id): ImageGenerationLog {
  return {
    id,
    createdAt: Date.UTC(2026, 0, 1),
    title: prompt.slice(0, 12),
    prompt,
    time: '2026/1/1 08:00:00',
    model: 'ch::gpt-image-1',
    config: { model: 'ch::gpt-image-1', imageModel: 'ch::gpt-image-1', quality: 'high', size: '1024x1024', count: '1' },
    references: [{ id: 'r1', name: 'a.png', type: 'image/png', dataUrl: '', storageKey: 'image:r1' }],
    durationMs: 1200,
    successCount: 1,
    failCount: 0,
    imageCount: 1,
    size: '1024x1024',
    quality: 'high',
    status: 'success',
    images: [{ id: 'g1', dataUrl: '', storageKey: 'image:g1', durationMs: 1100, width: 1024, height: 1024, bytes: 2048, mimeType: 'image/png' }],
    thumbnails: [],
  };
}

/** A record the database cannot store: a function does not survive structured cloning. */
const uncloneable = (id: string) => ({ ...imageLog(id), images: [() => 'not data'] }) as unknown as ImageGenerationLog;

const storedIds = async () => (await imageLogStore.getAll()).map((r) => r.id);

let notices: string[] = [];

beforeEach(async () => {
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear(endlessBoardStores.imageGenerationLogs), db.clear(endlessBoardStores.videoGenerationLogs)]);
  notices = [];
  setSaveFailureNotice((text) => notices.push(text));
  noteSaveSuccess(endlessBoardStores.imageGenerationLogs);
});
afterEach(() => setSaveFailureNotice(null));

describe('generation log store', () => {
  it('puts, replaces by id, lists and deletes structured records', async () => {
    expect(await imageLogStore.put(imageLog('a'))).toBe(true);
    expect(await imageLogStore.put(imageLog('b'))).toBe(true);
    expect(await imageLogStore.put(imageLog('a', 'second take'))).toBe(true);
    const all = await imageLogStore.getAll();
    expect(all).toEqual([imageLog('a', 'second take'), imageLog('b')]);
    expect(typeof all[0].createdAt).toBe('number');

    expect(await imageLogStore.delete('a')).toBe(true);
    expect(await imageLogStore.delete('never-there')).toBe(true);
    expect(await storedIds()).toEqual(['b']);
    expect(notices).toEqual([]);
  });

  it('keeps the two studios apart', async () => {
    const video: VideoGenerationLog = {
      ...imageLog('v'),
      config: { model: 'm', videoModel: 'm', size: '1280x720', vquality: '720', videoSeconds: '6', videoGenerateAudio: 'true', videoWatermark: 'false' },
      resolution: '720',
      seconds: '6',
      status: 'pending',
      task: { id: 'task-1', provider: 'openai', model: 'm', apiBaseUrl: 'https://api.example.test/v1' },
    };
    await videoLogStore.put(video);
    await imageLogStore.put(imageLog('i'));
    expect(await videoLogStore.getAll()).toEqual([video]);
    expect(await storedIds()).toEqual(['i']);
  });

  it('writes conditionally on the record it finds, read in the same transaction', async () => {
    const pendingOnly = (stored: Record<string, unknown> | undefined) => stored?.status === 'failed';
    expect(await imageLogStore.putWhen(imageLog('c', 'first'), pendingOnly)).toBe('kept');
    expect(await storedIds()).toEqual([]);
    await imageLogStore.put({ ...imageLog('c'), status: 'failed' });
    expect(await imageLogStore.putWhen(imageLog('c', 'over a failure'), pendingOnly)).toBe('written');
    expect(await imageLogStore.putWhen(imageLog('c', 'over a success'), pendingOnly)).toBe('kept');
    expect((await imageLogStore.getAll()).map((r) => r.prompt)).toEqual(['over a failure']);
    expect(await imageLogStore.putWhen(uncloneable('c'), () => true)).toBe('failed');
    expect(notices).toHaveLength(1);
  });

  it('lists only records, skipping anything else found in the store', async () => {
    await imageLogStore.put(imageLog('a'));
    await (await openEndlessBoardDb()).put(endlessBoardStores.imageGenerationLogs, 'stray text', 'z');
    expect(await storedIds()).toEqual(['a']);
  });

  it('replaces every record at once', async () => {
    await imageLogStore.put(imageLog('a'));
    await imageLogStore.put(imageLog('b'));
    expect(await imageLogStore.replaceAll([imageLog('c'), imageLog('d')])).toBe(true);
    expect(await storedIds()).toEqual(['c', 'd']);
    expect(await imageLogStore.replaceAll([])).toBe(true);
    expect(await storedIds()).toEqual([]);
  });

  it('hands a merge the records stored when its transaction runs, a write just before included', async () => {
    await imageLogStore.put(imageLog('a'));
    const late = imageLogStore.put(imageLog('late'));
    const seen: string[][] = [];
    const replaced = imageLogStore.replaceAll((stored) => {
      seen.push(stored.map((r) => String(r.id)));
      return [...(stored as unknown as ImageGenerationLog[]), imageLog('merged')];
    });
    expect(await Promise.all([late, replaced])).toEqual([true, true]);
    expect(seen).toEqual([['a', 'late']]);
    expect(await storedIds()).toEqual(['a', 'late', 'merged']);
  });

  it('keeps the old contents when the merge fails', async () => {
    await imageLogStore.put(imageLog('a'));
    expect(
      await imageLogStore.replaceAll(() => {
        throw new Error('merge broke');
      }),
    ).toBe(false);
    expect(await storedIds()).toEqual(['a']);
  });

  it.each([
    ['a record that cannot be cloned', uncloneable('bad')],
    ['a record without an id', { ...imageLog('x'), id: undefined } as unknown as ImageGenerationLog],
  ])('leaves the old contents when %s is among the new, and says the save failed', async (_label, bad) => {
    await imageLogStore.put(imageLog('a'));
    await imageLogStore.put(imageLog('b'));
    expect(await imageLogStore.replaceAll([imageLog('c'), bad])).toBe(false);
    expect(await storedIds()).toEqual(['a', 'b']);
    expect(notices).toEqual(['更改未能保存，将在下次更改时重试。']);
  });

  it('tells the user of a failed write once per run of failures, and again after a success', async () => {
    expect(await imageLogStore.put(uncloneable('bad'))).toBe(false);
    expect(await imageLogStore.put(uncloneable('worse'))).toBe(false);
    expect(notices).toHaveLength(1);
    expect(await imageLogStore.put(imageLog('ok'))).toBe(true);
    expect(await imageLogStore.put(uncloneable('bad'))).toBe(false);
    expect(notices).toHaveLength(2);
    expect(await storedIds()).toEqual(['ok']);
  });
});
