import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import type { VideoPollResult, VideoTask } from '../../ai/requestTypes';
import { testChannel } from '../../ai/testChannels';
import type { AiConfig } from '../../ai/types';
import { videoMaxPolls, videoPollIntervalMs } from '../../ai/pollLoop';
import { t } from '../../app/i18n';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { videoLogStore, type GenerationLogStore } from '../../canvas-model/db/generationLogStore';
import type { VideoGenerationLog } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { MediaStore } from '../../canvas-model/media/mediaStore';
import { createTaskBusStore } from '../../extensions/taskBusStore';
import { buildVideoLog, stripVideoLogData } from './videoLogs';
import { createVideoRuns, selectVideoBusy, type VideoRunDeps } from './videoRuns';
import { studioVideoConfig } from './videoRules';

const config: AiConfig = { ...defaultAiConfig(), channels: [testChannel('ch', 'Studio', ['seedance-2.0'])], videoModel: 'ch::seedance-2.0' };
const task: VideoTask = { id: 'video_1', provider: 'openai', model: 'ch::seedance-2.0', apiBaseUrl: 'https://gw.example/v1' };
const pending: VideoPollResult = { status: 'pending' };
const completed: VideoPollResult = { status: 'completed', result: { blob: new Blob([new Uint8Array([0, 0, 0, 8])], { type: 'video/mp4' }) } };

interface Harness {
  deps: VideoRunDeps;
  polls: string[];
  toasts: string[];
  clock: { wall: number };
}

/** Runs against the real log store and media store; the video service answers from a script. */
function harness(script: (poll: number) => VideoPollResult | Promise<VideoPollResult>, logs: GenerationLogStore<VideoGenerationLog> = videoLogStore): Harness {
  const polls: string[] = [];
  const toasts: string[] = [];
  const clock = { wall: Date.UTC(2026, 11, 17, 9, 0, 0) };
  const bus = createTaskBusStore();
  const deps: VideoRunDeps = {
    createTask: async () => task,
    pollTask: async (_config, polled) => {
      polls.push(polled.id);
      return script(polls.length);
    },
    storeResult: async (result) => {
      const blob = 'blob' in result ? result.blob : new Blob();
      const storageKey = `video:${randomId()}`;
      const url = await MediaStore.setMediaBlob(storageKey, blob);
      return { url, storageKey, bytes: blob.size, mimeType: blob.type, width: 64, height: 64 };
    },
    deleteMedia: (keys) => MediaStore.deleteStoredMedia(keys),
    logs,
    currentConfig: () => config,
    updateTask: (id, patch) => bus.getState().updateTask(id, patch),
    notify: { success: (m) => toasts.push(`success:${m}`), error: (m) => toasts.push(`error:${m}`), warning: (m) => toasts.push(`warning:${m}`) },
    now: () => clock.wall,
    monotonic: () => clock.wall,
  };
  return Object.assign({ deps, polls, toasts, clock }, { bus });
}

const storedLogs = async () => (await videoLogStore.getAll()) as unknown as VideoGenerationLog[];

async function seedPending(id = 'seeded'): Promise<VideoGenerationLog> {
  const log = { ...buildVideoLog({ prompt: 'resumed after a restart', model: task.model, config: studioVideoConfig(config, task.model), references: [], durationMs: 0, status: 'pending', task }, Date.UTC(2026, 11, 17, 8, 0, 0)), id };
  await videoLogStore.put(stripVideoLogData(log));
  return log;
}

/** Lets the store and loop promises run without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);
/** Waits (on real time: the database's own work is not faked) until the condition holds. */
const until = (condition: () => boolean) =>
  vi.waitFor(() => {
    if (!condition()) throw new Error('not yet');
  });

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear(endlessBoardStores.videoGenerationLogs), db.clear(endlessBoardStores.mediaFiles)]);
});
afterEach(() => vi.useRealTimers());

describe('a generated video task, polled to its end', () => {
  it('pending, pending, completed: a stored video, a success log over the pending one, the task told', async () => {
    const h = harness((n) => (n < 3 ? pending : completed));
    const runs = createVideoRuns(h.deps);
    const taskId = (h as unknown as { bus: ReturnType<typeof createTaskBusStore> }).bus.getState().dispatchVideo({ prompt: 'p', run: true })!;
    await runs.generate({ prompt: 'a slow pan over the sea', model: task.model, config: studioVideoConfig(config, task.model), references: [], taskId });
    expect(h.polls).toHaveLength(1);
    expect(selectVideoBusy(runs.getState())).toBe(true);
    expect(runs.getState().slot).toMatchObject({ status: 'pending' });
    expect((await storedLogs()).map((l) => l.status)).toEqual(['pending']);
    h.clock.wall += 12_000;
    await vi.advanceTimersByTimeAsync(2 * videoPollIntervalMs);
    expect(h.polls).toHaveLength(3);
    await until(() => !selectVideoBusy(runs.getState()));
    const [log] = await storedLogs();
    expect(log).toMatchObject({ status: 'success', durationMs: 12_000, video: { url: '', width: 64, height: 64, mimeType: 'video/mp4' } });
    expect(await MediaStore.getMediaBlob(log!.video!.storageKey!)).toBeDefined();
    expect(runs.getState().slot).toMatchObject({ id: log!.id, status: 'success' });
    expect(selectVideoBusy(runs.getState())).toBe(false);
    expect(runs.getState().runStart).toBeNull();
    expect(h.toasts).toEqual([`success:${t('videoWorkbench.generated')}`]);
    const bus = (h as unknown as { bus: ReturnType<typeof createTaskBusStore> }).bus;
    expect(bus.getState().tasks[0]).toMatchObject({ id: taskId, status: 'succeeded', successCount: 1, failCount: 0 });
  });

  it('always pending: 360 polls with 359 waits of 5 s between them, then the timeout text', async () => {
    const h = harness(() => pending);
    const runs = createVideoRuns(h.deps);
    const setTimer = vi.spyOn(globalThis, 'setTimeout');
    await runs.generate({ prompt: 'never ready', model: task.model, config: studioVideoConfig(config, task.model), references: [] });
    await vi.advanceTimersByTimeAsync(videoMaxPolls * videoPollIntervalMs);
    expect(h.polls).toHaveLength(360);
    expect(setTimer.mock.calls.filter(([, ms]) => ms === videoPollIntervalMs)).toHaveLength(359);
    await until(() => !selectVideoBusy(runs.getState()));
    const [log] = await storedLogs();
    expect(log).toMatchObject({ status: 'failed', error: t('videoWorkbench.timeout') });
    expect(runs.getState().slot).toMatchObject({ status: 'failed', error: t('videoWorkbench.timeout') });
    expect(h.toasts).toEqual([`error:${t('videoWorkbench.timeout')}`]);
  });

  it('a failed creation writes a failed log without a task and fails the command task', async () => {
    const h = harness(() => pending);
    h.deps.createTask = async () => {
      throw new Error('视频任务创建失败：quota');
    };
    const runs = createVideoRuns(h.deps);
    await runs.generate({ prompt: 'refused', model: task.model, config: studioVideoConfig(config, task.model), references: [] });
    const [log] = await storedLogs();
    expect(log).toMatchObject({ status: 'failed', error: '视频任务创建失败：quota', size: '1280x720' });
    expect(log!.task).toBeUndefined();
    expect(h.polls).toHaveLength(0);
    expect(runs.getState().slot).toMatchObject({ status: 'failed', error: '视频任务创建失败：quota' });
    expect(selectVideoBusy(runs.getState())).toBe(false);
  });
});

describe('resuming stored pending logs', () => {
  it('two quick reloads and showing the page again start one loop for the log', async () => {
    await seedPending();
    const h = harness((n) => (n < 3 ? pending : completed));
    const runs = createVideoRuns(h.deps);
    await Promise.all([runs.reload(), runs.reload()]);
    await runs.reload(); // the page shown a second time
    await until(() => h.polls.length > 0);
    await settle();
    expect(h.polls).toEqual(['video_1']);
    expect(runs.getState().polling).toEqual(['seeded']);
    expect(runs.getState().slot).toEqual({ id: 'seeded', status: 'pending' });
    await vi.advanceTimersByTimeAsync(videoPollIntervalMs);
    expect(h.polls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(videoPollIntervalMs);
    expect(h.polls).toHaveLength(3);
    await until(() => !selectVideoBusy(runs.getState()));
    expect((await storedLogs())[0]).toMatchObject({ status: 'success' });
  });

  it('a log deleted while polled stays deleted, and the video its loop stored is deleted too', async () => {
    await seedPending();
    const h = harness((n) => (n < 2 ? pending : completed));
    const runs = createVideoRuns(h.deps);
    await runs.reload();
    await until(() => h.polls.length > 0);
    await runs.remove(['seeded']);
    await vi.advanceTimersByTimeAsync(2 * videoPollIntervalMs);
    expect(h.polls).toHaveLength(2);
    await until(() => !selectVideoBusy(runs.getState()));
    expect(await storedLogs()).toEqual([]);
    expect(runs.getState().logs).toEqual([]);
    const db = await openEndlessBoardDb();
    expect(await db.getAllKeys(endlessBoardStores.mediaFiles)).toEqual([]);
    expect(runs.getState().slot).toBeNull();
    expect(h.toasts).toEqual([]);
  });

  it('a final status is written only over a pending record, never over a saved success', async () => {
    const log = await seedPending();
    let answer: (r: VideoPollResult) => void = () => undefined;
    const h = harness(() => new Promise<VideoPollResult>((r) => (answer = r)));
    const runs = createVideoRuns(h.deps);
    await runs.reload();
    await until(() => h.polls.length > 0);
    const saved = { ...log, status: 'success' as const, video: { id: 'v', url: '', storageKey: 'video:other', durationMs: 5, width: 64, height: 64, bytes: 4, mimeType: 'video/mp4' } };
    await videoLogStore.put(stripVideoLogData(saved));
    answer({ status: 'failed', error: 'expired' });
    await until(() => !selectVideoBusy(runs.getState()));
    expect((await storedLogs())[0]).toMatchObject({ status: 'success', video: { storageKey: 'video:other' } });
  });

  it('a pending log that cannot be written is still polled, the user is told, and its end is kept', async () => {
    let failFirst = true;
    const flaky: GenerationLogStore<VideoGenerationLog> = {
      ...videoLogStore,
      put: async (log) => {
        if (failFirst) {
          failFirst = false;
          return false;
        }
        return videoLogStore.put(log);
      },
    };
    const h = harness((n) => (n < 2 ? pending : completed), flaky);
    const runs = createVideoRuns(h.deps);
    await runs.generate({ prompt: 'paid for', model: task.model, config: studioVideoConfig(config, task.model), references: [] });
    expect(h.toasts).toEqual([`warning:${t('videoWorkbench.logUnsaved')}`]);
    expect(t('videoWorkbench.logUnsaved')).toMatch(/生成记录未能保存|history record could not be saved/);
    expect(await storedLogs()).toEqual([]);
    await vi.advanceTimersByTimeAsync(videoPollIntervalMs);
    expect(h.polls).toHaveLength(2);
    await until(() => !selectVideoBusy(runs.getState()));
    expect((await storedLogs())[0]).toMatchObject({ status: 'success', prompt: 'paid for' });
  });
});
