// Video Studio's runs, kept for the page's whole life rather than one visit: the log list, the
// one loop per pending log, the single result slot and the busy state. Leaving the page and
// showing it again, a reload or a write never start a second loop for a log.
import { message } from 'antd';
import { create } from 'zustand';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { VideoPollResult, VideoResult, VideoTask } from '../../ai/requestTypes';
import type { AiConfig, ModelRef } from '../../ai/types';
import { createVideoTask, pollVideoTask, pollVideoUntilDone, storeVideoResult } from '../../ai/videoClient';
import { t } from '../../app/i18n';
import { videoLogStore, type GenerationLogStore } from '../../canvas-model/db/generationLogStore';
import type { StudioReference, StudioVideoResult, VideoGenerationLog } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { deleteStoredMedia } from '../../canvas-model/media/mediaStore';
import type { StoredMedia } from '../../canvas-model/types';
import { useTaskBusStore, type WorkbenchTaskPatch } from '../../extensions/taskBusStore';
import { buildVideoLog, restoreVideoLog, sortVideoLogs, stripVideoLogData } from './videoLogs';
import { studioVideoConfig } from './videoRules';
import './videoTexts';

export type VideoSlot =
  | { id: string; status: 'pending' }
  | { id: string; status: 'success'; video: StudioVideoResult }
  | { id: string; status: 'failed'; error: string };

export interface VideoRunsState {
  logs: VideoGenerationLog[];
  /** A task is being created. */
  creating: boolean;
  /** Ids of the logs whose task is being polled, oldest first. */
  polling: string[];
  /** The one result cell. */
  slot: VideoSlot | null;
  /** Monotonic start of the busy time, null while idle. */
  runStart: number | null;
}

export interface Notifier {
  success(text: string): void;
  error(text: string): void;
  warning(text: string): void;
}

export interface VideoRunDeps {
  createTask(config: AiConfig, prompt: string, references: StudioReference[]): Promise<VideoTask>;
  pollTask(config: AiConfig, task: VideoTask): Promise<VideoPollResult>;
  storeResult(result: VideoResult): Promise<StoredMedia>;
  deleteMedia(keys: string[]): Promise<void>;
  logs: GenerationLogStore<VideoGenerationLog>;
  currentConfig(): AiConfig;
  updateTask(id: string, patch: WorkbenchTaskPatch): void;
  notify: Notifier;
  /** Wall clock, ms since the epoch. */
  now(): number;
  /** Monotonic clock, ms. */
  monotonic(): number;
  /** Where media only memory refers to is kept live for the clean-up. */
  cleanup?: RunRoots;
}

export interface RunRoots {
  beginRun(roots: unknown): { update(roots: unknown): void; end(): void };
}

export interface VideoRunRequest {
  prompt: string;
  model: ModelRef;
  config: AiConfig;
  references: StudioReference[];
  taskId?: string;
}

const messageOf = (error: unknown): string => (error instanceof Error && error.message ? error.message : t('workbench.generationFailed'));

/** The log's own settings over the current configuration, for polling a task it holds. */
function pollingConfig(current: AiConfig, log: VideoGenerationLog): AiConfig {
  const own = Object.fromEntries(Object.entries(log.config).filter(([, v]) => typeof v === 'string' && v !== ''));
  return studioVideoConfig({ ...current, ...own }, log.task?.model || log.model);
}

export function createVideoRuns(deps: VideoRunDeps) {
  const store = create<VideoRunsState>()(() => ({ logs: [], creating: false, polling: [], slot: null, runStart: null }));
  const set = store.setState;
  const get = store.getState;

  /** Logs the user deleted this session: a loop still running for one writes nothing back. */
  const deleted = new Set<string>();
  /** Pending logs whose first write failed: their final write may create the record. */
  const unsaved = new Set<string>();
  /** What only memory refers to until its log is stored: a run's references, a loop's video. */
  const beginRun = (roots: unknown) => deps.cleanup?.beginRun(roots) ?? { update: () => undefined, end: () => undefined };

  const reportTask = (taskId: string | undefined, patch: WorkbenchTaskPatch) => {
    if (taskId) deps.updateTask(taskId, patch);
  };

  const settleBusy = () => {
    const s = get();
    if (!s.creating && s.polling.length === 0 && s.runStart !== null) set({ runStart: null });
  };

  async function reload(resume = true): Promise<void> {
    let logs: VideoGenerationLog[] = [];
    try {
      logs = sortVideoLogs((await deps.logs.getAll()).map((record) => restoreVideoLog(record, deps.now())));
    } catch (error) {
      console.error('the video history could not be read', error);
    }
    set({ logs });
    if (resume) for (const log of logs) if (log.status === 'pending' && log.task) void pollLog(log);
  }

  async function write(log: VideoGenerationLog, resume: boolean): Promise<boolean> {
    const ok = await deps.logs.put(stripVideoLogData(log));
    await reload(resume);
    return ok;
  }

  /** Writes a final status while the stored record is still pending; 'gone' when the log was deleted. */
  async function finish(log: VideoGenerationLog): Promise<'written' | 'gone' | 'failed'> {
    if (deleted.has(log.id)) return 'gone';
    const outcome = await deps.logs.putWhen(stripVideoLogData(log), (stored) =>
      stored ? stored.status === 'pending' : unsaved.has(log.id) && !deleted.has(log.id),
    );
    if (outcome === 'written') unsaved.delete(log.id);
    await reload(true);
    return outcome === 'kept' ? 'gone' : outcome;
  }

  /** Polls one log's task to its end; a log already polled, or without a task, is left alone. */
  async function pollLog(log: VideoGenerationLog, taskId?: string): Promise<void> {
    const task = log.task;
    if (!task || get().polling.includes(log.id) || deleted.has(log.id)) return;
    set((s) => ({ polling: [...s.polling, log.id], runStart: s.runStart ?? deps.monotonic(), slot: s.slot ?? { id: log.id, status: 'pending' } }));
    const held = beginRun({ references: log.references });
    try {
      let final: VideoGenerationLog;
      try {
        const result = await pollVideoUntilDone(() => deps.pollTask(pollingConfig(deps.currentConfig(), log), task), {
          cancellableWait: false,
          timeoutError: () => new Error(t('videoWorkbench.timeout')),
        });
        const stored = await deps.storeResult(result);
        const durationMs = deps.now() - log.createdAt;
        const video: StudioVideoResult = {
          id: randomId(),
          url: stored.url,
          ...(stored.storageKey ? { storageKey: stored.storageKey } : {}),
          durationMs,
          width: stored.width || 1280,
          height: stored.height || 720,
          bytes: stored.bytes,
          mimeType: stored.mimeType,
        };
        held.update({ references: log.references, video });
        final = { ...log, status: 'success', durationMs, video };
        delete final.error;
      } catch (error) {
        final = { ...log, status: 'failed', durationMs: deps.now() - log.createdAt, error: messageOf(error) };
        delete final.video;
      }
      const outcome = await finish(final);
      if (outcome === 'gone') {
        if (final.video?.storageKey) await deps.deleteMedia([final.video.storageKey]).catch(() => undefined);
        if (get().slot?.id === log.id) set({ slot: null });
        reportTask(taskId, { status: 'failed', successCount: 0, failCount: 1, error: t('workbench.generationFailed') });
        return;
      }
      if (final.status === 'success' && final.video) {
        set({ slot: { id: log.id, status: 'success', video: final.video } });
        reportTask(taskId, { status: 'succeeded', successCount: 1, failCount: 0, error: undefined });
        deps.notify.success(t('videoWorkbench.generated'));
      } else {
        const error = final.error ?? t('workbench.generationFailed');
        set({ slot: { id: log.id, status: 'failed', error } });
        reportTask(taskId, { status: 'failed', successCount: 0, failCount: 1, error });
        deps.notify.error(error);
      }
    } finally {
      held.end();
      set((s) => ({ polling: s.polling.filter((id) => id !== log.id) }));
      settleBusy();
    }
  }

  /** Creates the task, writes its pending log and starts polling it without waiting. */
  async function generate(request: VideoRunRequest): Promise<void> {
    const runId = randomId();
    const started = deps.monotonic();
    set((s) => ({ creating: true, runStart: s.runStart ?? started, slot: { id: runId, status: 'pending' } }));
    reportTask(request.taskId, { status: 'running', error: undefined });
    const held = beginRun({ references: request.references });
    try {
      let task: VideoTask;
      try {
        task = await deps.createTask(request.config, request.prompt, request.references);
      } catch (error) {
        const message = messageOf(error);
        set({ slot: { id: runId, status: 'failed', error: message } });
        reportTask(request.taskId, { status: 'failed', successCount: 0, failCount: 1, error: message });
        const failed = buildVideoLog(
          { ...request, durationMs: deps.monotonic() - started, status: 'failed', error: message },
          deps.now(),
        );
        deps.notify.error(message);
        await write(failed, true);
        return;
      }
      const log = buildVideoLog({ ...request, durationMs: 0, status: 'pending', task }, deps.now());
      if (get().slot?.id === runId) set({ slot: { id: log.id, status: 'pending' } });
      const saved = await deps.logs.put(stripVideoLogData(log));
      // The task is paid for: it is polled even when its log could not be kept.
      if (!saved) {
        unsaved.add(log.id);
        deps.notify.warning(t('videoWorkbench.logUnsaved'));
      }
      void pollLog(log, request.taskId);
      await reload(false);
    } finally {
      held.end();
      set({ creating: false });
      settleBusy();
    }
  }

  /** Deletes the logs and their videos; loops still polling one of them write nothing back. */
  async function remove(ids: readonly string[]): Promise<void> {
    const chosen = new Set(ids);
    for (const id of ids) deleted.add(id);
    const keys = get()
      .logs.filter((log) => chosen.has(log.id) && log.video?.storageKey)
      .map((log) => log.video!.storageKey!);
    await Promise.all([deps.deleteMedia(keys).catch(() => undefined), ...ids.map((id) => deps.logs.delete(id))]);
    await reload(true);
  }

  return Object.assign(store, {
    reload,
    generate,
    pollLog,
    remove,
    setSlot: (slot: VideoSlot | null) => set({ slot }),
  });
}

export type VideoRuns = ReturnType<typeof createVideoRuns>;

export const selectVideoBusy = (s: VideoRunsState) => s.creating || s.polling.length > 0;

export const pageVideoRunDeps: VideoRunDeps = {
  createTask: (config, prompt, references) => createVideoTask(config, prompt, references),
  pollTask: (config, task) => pollVideoTask(config, task),
  storeResult: storeVideoResult,
  deleteMedia: deleteStoredMedia,
  logs: videoLogStore,
  currentConfig: () => useAiConfigStore.getState().currentAiConfig(),
  updateTask: (id, patch) => useTaskBusStore.getState().updateTask(id, patch),
  notify: {
    success: (text) => void message.success(text),
    error: (text) => void message.error(text),
    warning: (text) => void message.warning(text),
  },
  now: () => Date.now(),
  monotonic: () => performance.now(),
};
