// Image Studio's page state and actions: runs, retries, previews, deletions and results.
import { useCallback, useEffect, useRef, useState } from 'react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { pickModelForCapability } from '../../ai/modelRouting';
import type { AiConfig } from '../../ai/types';
import { t } from '../../app/i18n';
import { imageLogStore } from '../../canvas-model/db/generationLogStore';
import type { ImageGenerationLog, StudioImageResult } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { deleteStoredImages, resolveImageUrl } from '../../canvas-model/media/imageStore';
import { useTaskBusStore } from '../../extensions/taskBusStore';
import { confirmDeleteLogs } from '../frame/deleteLogs';
import { patchSlot } from '../frame/references';
import { useStudioReferences } from '../frame/useStudioReferences';
import { useWorkbenchCommand } from '../frame/useWorkbenchCommand';
import { imageRunCount, loadImageLogs, relinkImageLog } from './imageLogs';
import { imageStudioCleanup, retryImageSlot, runImageGeneration, type ImageRequest, type ImageSlot } from './imageRun';
import { useStudioBasics, useStudioDrawers } from '../frame/useStudioBasics';

export const runModelOf = (config: AiConfig) => pickModelForCapability(config, config.imageModel || config.model, 'image');

export function useImageStudio() {
  const { modal, notices, prompt, promptRef, setPrompt } = useStudioBasics();
  const refs = useStudioReferences({
    cleanup: imageStudioCleanup,
    notices,
    texts: { clipboardEmpty: t('imageWorkbench.clipboardEmpty'), clipboardAdded: (count) => t('imageWorkbench.clipboardAdded', { count }) },
  });
  const [slots, setSlotsState] = useState<ImageSlot[]>([]);
  // Replacing the cells starts a new epoch: a late answer for the old cells is dropped.
  const epoch = useRef(0);
  const setSlots = (next: ImageSlot[]) => {
    epoch.current += 1;
    setSlotsState(next);
  };
  const [logs, setLogs] = useState<ImageGenerationLog[]>([]);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [runStart, setRunStart] = useState(0);
  const [selectedLogIds, setSelectedLogIds] = useState<string[]>([]);
  const [activeLogId, setActiveLogId] = useState<string | null>(null);
  const drawers = useStudioDrawers();
  const mounted = useRef(true);

  const reload = useCallback(async () => {
    const next = await loadImageLogs();
    if (mounted.current) setLogs(next);
  }, []);
  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  const ifShown = (fn: () => void) => {
    if (mounted.current) fn();
  };

  /** The request of Generate and Retry, or nothing after telling why. */
  const prepare = (): { request?: ImageRequest; failure?: string; config: AiConfig } => {
    const { currentAiConfig, isAiConfigReady, openConfigDialog } = useAiConfigStore.getState();
    const config = currentAiConfig();
    const text = promptRef.current.trim();
    if (!text) {
      notices.error(t('imageWorkbench.promptRequired'));
      return { failure: t('imageWorkbench.promptRequired'), config };
    }
    const model = runModelOf(config);
    if (!isAiConfigReady(config, model)) {
      notices.warning(t('workbench.configFirst'));
      openConfigDialog(true);
      return { failure: t('imageWorkbench.configIncomplete'), config };
    }
    return { request: { prompt: text, model, config: { ...config, model, count: '1' }, references: [...refs.currentReferences()] }, config };
  };

  const generate = async () => {
    const taskId = commands.takePendingTask();
    const bus = useTaskBusStore.getState();
    const { request, failure, config } = prepare();
    if (!request) {
      if (taskId) bus.updateTask(taskId, { status: 'failed', error: failure });
      return;
    }
    const n = imageRunCount(config.count);
    busyRef.current = true;
    setBusy(true);
    if (taskId) bus.updateTask(taskId, { status: 'running', error: undefined });
    setActiveLogId(null);
    setSlots(Array.from({ length: n }, () => ({ id: randomId(), status: 'pending' })));
    const mine = epoch.current;
    setRunStart(performance.now());
    try {
      const outcome = await runImageGeneration(request, n, (index, slot) =>
        ifShown(() => {
          if (epoch.current === mine) setSlotsState((s) => patchSlot(s, index, slot));
        }),
      );
      const ok = outcome.successCount > 0;
      if (taskId)
        bus.updateTask(taskId, { status: ok ? 'succeeded' : 'failed', successCount: outcome.successCount, failCount: outcome.failCount, ...(ok ? {} : { error: outcome.error }) });
      void outcome.written.then(() => reload());
      if (ok) notices.success(t('imageWorkbench.generated'));
      else notices.error(outcome.error || t('workbench.generationFailed'));
    } finally {
      busyRef.current = false;
      ifShown(() => {
        setBusy(false);
        setRunStart(0);
      });
    }
  };

  const commands = useWorkbenchCommand({ kind: 'image', isBusy: () => busyRef.current, setPrompt, onRun: () => void generate(), busyText: t('imageWorkbench.busy') });

  const retry = async (index: number) => {
    const { request } = prepare();
    if (!request) return;
    setActiveLogId(null);
    const mine = epoch.current;
    setSlotsState((s) => patchSlot(s, index, { status: 'pending', error: undefined, result: undefined }));
    const show = (slot: Partial<ImageSlot>) => ifShown(() => epoch.current === mine && setSlotsState((s) => patchSlot(s, index, slot)));
    try {
      const { image, written } = await retryImageSlot(request);
      show({ id: image.id, status: 'success', result: image });
      void written.then(() => reload());
      notices.success(t('workbench.retrySuccess'));
    } catch (error) {
      show({ status: 'failed', error: (error instanceof Error && error.message) || t('workbench.generationFailed') });
    }
  };

  const preview = async (log: ImageGenerationLog) => {
    setActiveLogId(log.id);
    drawers.setLogsOpen(false);
    setPrompt(log.prompt);
    const { updateConfig } = useAiConfigStore.getState();
    const imageModel = log.config.imageModel || log.model;
    if (imageModel) updateConfig('imageModel', imageModel);
    if (log.config.quality) updateConfig('quality', log.config.quality);
    if (log.config.size) updateConfig('size', log.config.size);
    if (log.config.count) updateConfig('count', log.config.count);
    // The images are linked by their cells while shown; the references join the strip.
    setSlots(log.images.map((image) => ({ id: image.id, status: 'success', result: image })));
    const mine = epoch.current;
    refs.setReferences([]);
    const relinked = await relinkImageLog({ ...log, images: [] }, resolveImageUrl);
    ifShown(() => {
      if (epoch.current === mine) refs.setReferences(relinked.references);
    });
  };

  const deleteSelected = () => {
    const ids = [...selectedLogIds];
    if (ids.length === 0) return;
    confirmDeleteLogs(modal, ids.length, async () => {
      const chosen = logs.filter((log) => ids.includes(log.id));
      // Records first: a log whose record stays never points at images already gone.
      const removed = await Promise.all(chosen.map(async (log) => ((await imageLogStore.delete(log.id)) ? log : null)));
      const keys = removed.flatMap((log) => (log ? log.images.flatMap((i) => (i.storageKey ? [i.storageKey] : [])) : []));
      await deleteStoredImages(keys).catch((error) => console.error('the images of deleted logs could not be removed', error));
      ifShown(() => {
        if (activeLogId && ids.includes(activeLogId)) {
          setActiveLogId(null);
          setSlots([]);
        }
        setSelectedLogIds([]);
      });
      await reload();
    });
  };

  const createSession = () => {
    setPrompt('');
    refs.setReferences([]);
    setSlots([]);
    setRunStart(0);
    setSelectedLogIds([]);
    setActiveLogId(null);
  };

  return {
    prompt,
    setPrompt,
    refs,
    slots,
    logs,
    busy,
    runStart,
    selectedLogIds,
    setSelectedLogIds,
    activeLogId,
    drawers,
    notices,
    generate,
    retry,
    preview,
    deleteSelected,
    createSession,
  };
}

export type ImageStudio = ReturnType<typeof useImageStudio>;
export type { StudioImageResult };
