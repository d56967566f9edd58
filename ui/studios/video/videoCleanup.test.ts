// Media only Video Studio's memory refers to outlives the upload grace: a run's references while
// its task is created, and a loop's video until its log is written.
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import type { VideoTask } from '../../ai/requestTypes';
import { testChannel } from '../../ai/testChannels';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { videoLogStore } from '../../canvas-model/db/generationLogStore';
import { registerCleanupSource } from '../../canvas-model/media/blobCleanup';
import { freshUploadGraceMs } from '../../canvas-model/media/blobTable';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { MediaStore } from '../../canvas-model/media/mediaStore';
import { setImageProbe, setMediaProbe } from '../../canvas-model/media/probes';
import { pngBlob, signatureProbe } from '../../canvas-model/media/testProbes';
import { createTaskBusStore } from '../../extensions/taskBusStore';
import { createStudioCleanupSource } from '../frame/studioCleanup';
import { referenceFrom } from '../frame/references';
import { createVideoRuns, pageVideoRunDeps, selectVideoBusy } from './videoRuns';
import { studioVideoConfig } from './videoRules';

const config = { ...defaultAiConfig(), channels: [testChannel('ch', 'Studio', ['seedance-2.0'])], videoModel: 'ch::seedance-2.0' };
const task: VideoTask = { id: 'video_9', provider: 'openai', model: 'ch::seedance-2.0', apiBaseUrl: 'https://gw.example/v1' };

beforeAll(() => {
  // The canvas and asset lists have loaded (empty): the clean-up may run.
  registerCleanupSource('projects', { status: () => 'ready', roots: () => [] });
  registerCleanupSource('assets', { status: () => 'ready', roots: () => [] });
  setImageProbe(signatureProbe());
  setMediaProbe(async () => ({ width: 64, height: 64, durationMs: 1000 }));
});

beforeEach(async () => {
  const db = await openEndlessBoardDb();
  await Promise.all([endlessBoardStores.imageFiles, endlessBoardStores.mediaFiles, endlessBoardStores.videoGenerationLogs].map((s) => db.clear(s)));
  vi.useRealTimers();
});

const afterGrace = () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(Date.now() + freshUploadGraceMs + 1_000);
};

describe('Video Studio as a clean-up source', () => {
  it('keeps a strip reference and an unlogged video 121 s after upload, and lets them go once nothing holds them', async () => {
    const cleanup = createStudioCleanupSource('videoStudio');
    const reference = referenceFrom(await ImageStore.uploadImage(pngBlob()), 'strip.png');
    cleanup.setStrip([reference]);

    // A loop that has stored its video but not yet written its log.
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    const runs = createVideoRuns({
      ...pageVideoRunDeps,
      cleanup,
      createTask: async () => task,
      pollTask: async () => ({ status: 'completed', result: { blob: new Blob([new Uint8Array([0, 0, 0, 8])], { type: 'video/mp4' }) } }),
      storeResult: (result) => MediaStore.uploadMedia('blob' in result ? result.blob : result.url, 'video'),
      // The final write waits: the video is stored and only the loop refers to it.
      logs: { ...videoLogStore, putWhen: async (log, when) => (await held, videoLogStore.putWhen(log, when)) },
      currentConfig: () => config,
      updateTask: createTaskBusStore().getState().updateTask,
      notify: { success: () => undefined, error: () => undefined, warning: () => undefined },
    });
    await runs.generate({ prompt: 'p', model: task.model, config: studioVideoConfig(config, task.model), references: [] });
    const db = await openEndlessBoardDb();
    await vi.waitFor(async () => expect(await db.count(endlessBoardStores.mediaFiles)).toBe(1));
    const [videoKey] = (await db.getAllKeys(endlessBoardStores.mediaFiles)) as string[];

    afterGrace();
    await ImageStore.cleanupUnusedImages([]);
    await MediaStore.cleanupUnusedMedia([]);
    expect(await ImageStore.getImageBlob(reference.storageKey!)).toBeDefined();
    expect(await MediaStore.getMediaBlob(videoKey!)).toBeDefined();

    release();
    vi.useRealTimers();
    await vi.waitFor(() => expect(selectVideoBusy(runs.getState())).toBe(false));
    // Logged now: the log is the root.
    afterGrace();
    await MediaStore.cleanupUnusedMedia([]);
    expect(await MediaStore.getMediaBlob(videoKey!)).toBeDefined();
    // Off the strip and in no log: swept.
    cleanup.setStrip(null);
    await ImageStore.cleanupUnusedImages([]);
    expect(await ImageStore.getImageBlob(reference.storageKey!)).toBeUndefined();
  });
});
