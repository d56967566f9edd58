// Video Studio's page state: prompt, references, drawers, selection and the previewed log. The
// runs themselves live in `videoStudioRuns`, so they outlast the page.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { t } from '../../app/i18n';
import type { VideoGenerationLog, VideoLogConfig } from '../../canvas-model/generationLogs';
import { useTaskBusStore } from '../../extensions/taskBusStore';
import { confirmDeleteLogs } from '../frame/deleteLogs';
import { useStudioReferences } from '../frame/useStudioReferences';
import { useWorkbenchCommand } from '../frame/useWorkbenchCommand';
import { relinkVideoLog } from './videoLogs';
import { maxVideoReferences, prepareVideoRequest } from './videoRules';
import { selectVideoBusy, type VideoSlot } from './videoRuns';
import { videoStudioCleanup, videoStudioRuns } from './videoStudioRuns';
import { useStudioBasics, useStudioDrawers } from '../frame/useStudioBasics';

/** The slot a previewed log shows. */
export function previewSlot(log: VideoGenerationLog): VideoSlot {
  if (log.status === 'pending') return { id: log.id, status: 'pending' };
  if (log.video) return { id: log.id, status: 'success', video: log.video };
  return { id: log.id, status: 'failed', error: log.error || t('workbench.generationFailed') };
}

const previewFields: ReadonlyArray<keyof VideoLogConfig> = ['size', 'vquality', 'videoSeconds', 'videoGenerateAudio', 'videoWatermark'];

export function useVideoStudio() {
  const { modal, notices, prompt, promptRef, setPrompt } = useStudioBasics();
  const refs = useStudioReferences({
    cleanup: videoStudioCleanup,
    cap: maxVideoReferences,
    notices,
    texts: {
      clipboardEmpty: t('videoWorkbench.clipboardEmpty'),
      clipboardAdded: (count) => t('videoWorkbench.clipboardAdded', { count }),
      unsupportedFiles: t('videoWorkbench.unsupportedFiles'),
    },
  });
  const logs = useStore(videoStudioRuns, (s) => s.logs);
  const slot = useStore(videoStudioRuns, (s) => s.slot);
  const busy = useStore(videoStudioRuns, selectVideoBusy);
  const runStart = useStore(videoStudioRuns, (s) => s.runStart);
  const [selectedLogIds, setSelectedLogIds] = useState<string[]>([]);
  const [activeLogId, setActiveLogId] = useState<string | null>(null);
  const drawers = useStudioDrawers();

  useEffect(() => {
    // A fresh page shows no result, unless runs of an earlier visit are still going.
    const s = videoStudioRuns.getState();
    if (!selectVideoBusy(s)) videoStudioRuns.setSlot(null);
    else if (s.slot?.status !== 'pending') videoStudioRuns.setSlot({ id: s.polling[0] ?? 'creating', status: 'pending' });
    void videoStudioRuns.reload(true);
  }, []);

  const command = useWorkbenchCommand({
    kind: 'video',
    isBusy: () => selectVideoBusy(videoStudioRuns.getState()),
    setPrompt,
    onRun: () => void generate(),
    busyText: t('videoWorkbench.busy'),
  });

  async function generate(): Promise<void> {
    const taskId = command.takePendingTask();
    const { currentAiConfig, openConfigDialog } = useAiConfigStore.getState();
    const prepared = prepareVideoRequest(promptRef.current, currentAiConfig());
    if (!prepared.ok) {
      if (prepared.reason === 'prompt') notices.error(t('videoWorkbench.promptRequired'));
      else {
        notices.warning(t('workbench.configFirst'));
        openConfigDialog(true);
      }
      if (taskId) useTaskBusStore.getState().updateTask(taskId, { status: 'failed', error: t('videoWorkbench.invalidParams') });
      return;
    }
    // One creation at a time; a Retry while one runs waits for the button to come back.
    if (videoStudioRuns.getState().creating) return;
    setActiveLogId(null);
    await videoStudioRuns.generate({ prompt: prepared.prompt, model: prepared.model, config: prepared.config, references: [...refs.currentReferences()], taskId });
  }

  async function preview(log: VideoGenerationLog): Promise<void> {
    setActiveLogId(log.id);
    drawers.setLogsOpen(false);
    setPrompt(log.prompt);
    const { updateConfig } = useAiConfigStore.getState();
    const videoModel = log.config.videoModel || log.model;
    if (videoModel) updateConfig('videoModel', videoModel);
    for (const key of previewFields) if (log.config[key]) updateConfig(key, log.config[key]);
    videoStudioRuns.setSlot(log.status === 'pending' ? previewSlot(log) : null);
    const linked = await relinkVideoLog(log);
    refs.setReferences(linked.references);
    videoStudioRuns.setSlot(previewSlot(linked));
  }

  function createSession() {
    setPrompt('');
    refs.setReferences([]);
    videoStudioRuns.setSlot(null);
    setSelectedLogIds([]);
    setActiveLogId(null);
  }

  function deleteSelected() {
    const ids = [...selectedLogIds];
    if (ids.length === 0) return;
    confirmDeleteLogs(modal, ids.length, async () => {
      await videoStudioRuns.remove(ids);
      if (activeLogId && ids.includes(activeLogId)) {
        setActiveLogId(null);
        videoStudioRuns.setSlot(null);
      }
      setSelectedLogIds([]);
    });
  }

  return {
    notices,
    prompt,
    setPrompt,
    refs,
    logs,
    slot,
    busy,
    runStart: runStart ?? 0,
    selectedLogIds,
    setSelectedLogIds,
    activeLogId,
    generate,
    preview,
    createSession,
    deleteSelected,
    drawers,
  };
}
