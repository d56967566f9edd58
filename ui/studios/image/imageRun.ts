// One Image Studio run or retry, apart from the page: its slots settle one by one, the log is
// written when all have, and the media it made stay roots of the clean-up until then.
import { t } from '../../app/i18n';
import { editImages, generateImages } from '../../ai/imageClient';
import type { AiConfig, ModelRef } from '../../ai/types';
import { imageLogStore } from '../../canvas-model/db/generationLogStore';
import type { ImageGenerationLog, StudioImageResult, StudioReference } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { uploadImage } from '../../canvas-model/media/imageStore';
import type { StoredMedia } from '../../canvas-model/types';
import type { ReferenceImage } from '../../ai/requestTypes';
import { createStudioCleanupSource, type StudioRun } from '../frame/studioCleanup';
import { errorMessage, type StudioSlot } from '../frame/slots';
import { buildImageLog, stripImageLogData } from './imageLogs';

export type ImageSlot = StudioSlot<StudioImageResult>;

export interface ImageRequest {
  prompt: string;
  model: ModelRef;
  /** The configuration with the run model and count "1". */
  config: AiConfig;
  references: StudioReference[];
}

export interface ImageRunDeps {
  generate(config: AiConfig, prompt: string): Promise<{ id: string; dataUrl: string }[]>;
  edit(config: AiConfig, prompt: string, references: ReferenceImage[]): Promise<{ id: string; dataUrl: string }[]>;
  upload(source: string): Promise<StoredMedia>;
  /** Writes the stored form; true once written. */
  saveLog(log: ImageGenerationLog): Promise<boolean>;
  now(): number;
}

export const imageStudioCleanup = createStudioCleanupSource('imageStudio');

export const pageImageRunDeps: ImageRunDeps = {
  generate: (config, prompt) => generateImages(config, prompt),
  edit: (config, prompt, references) => editImages(config, prompt, references),
  upload: (source) => uploadImage(source),
  saveLog: (log) => imageLogStore.put(stripImageLogData(log)),
  now: () => performance.now(),
};

/** Slot i's request: the first image, stored. A failure carries its message on. */
export async function runImageSlot(request: ImageRequest, deps: ImageRunDeps): Promise<StudioImageResult> {
  const t0 = deps.now();
  const images = request.references.length > 0 ? await deps.edit(request.config, request.prompt, request.references) : await deps.generate(request.config, request.prompt);
  const first = images[0];
  if (!first) throw new Error(t('imageWorkbench.missingResult'));
  const stored = await deps.upload(first.dataUrl);
  return {
    id: first.id,
    dataUrl: stored.url,
    ...(stored.storageKey ? { storageKey: stored.storageKey } : {}),
    durationMs: deps.now() - t0,
    width: stored.width,
    height: stored.height,
    bytes: stored.bytes,
    mimeType: stored.mimeType,
  };
}

export interface ImageRunOutcome {
  images: StudioImageResult[];
  successCount: number;
  failCount: number;
  /** The first failure's message, when any slot failed. */
  error?: string;
  log: ImageGenerationLog;
  /** Settles once the log's write has (true once written). */
  written: Promise<boolean>;
}

/** Writes the log, keeping the run's media rooted until the store has them. */
function writeLog(log: ImageGenerationLog, run: StudioRun, deps: ImageRunDeps): Promise<boolean> {
  return deps.saveLog(log).finally(() => run.end());
}

/** A run of n slot requests at once; `onSlot` sees each slot as it settles. */
export async function runImageGeneration(
  request: ImageRequest,
  n: number,
  onSlot: (index: number, slot: ImageSlot) => void,
  deps: ImageRunDeps = pageImageRunDeps,
): Promise<ImageRunOutcome> {
  const start = deps.now();
  const results: (StudioImageResult | undefined)[] = new Array(n).fill(undefined);
  const run = imageStudioCleanup.beginRun({ references: request.references, results });
  const settled = await Promise.allSettled(
    Array.from({ length: n }, async (_, index) => {
      try {
        const image = await runImageSlot(request, deps);
        results[index] = image;
        onSlot(index, { id: image.id, status: 'success', result: image });
        return image;
      } catch (error) {
        onSlot(index, { id: randomId(), status: 'failed', error: errorMessage(error, t('workbench.generationFailed')) });
        throw error;
      }
    }),
  );
  const images = settled.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
  const firstFailure = settled.find((s) => s.status === 'rejected');
  const successCount = images.length;
  const failCount = n - successCount;
  const log = buildImageLog({
    prompt: request.prompt,
    model: request.model,
    config: { model: request.config.model, imageModel: request.config.imageModel, quality: request.config.quality, size: request.config.size, count: String(n) },
    references: request.references,
    durationMs: deps.now() - start,
    successCount,
    failCount,
    status: successCount > 0 ? 'success' : 'failed',
    images,
  });
  return {
    images,
    successCount,
    failCount,
    ...(firstFailure ? { error: errorMessage(firstFailure.reason, t('workbench.generationFailed')) } : {}),
    log,
    written: writeLog(log, run, deps),
  };
}

/** A retry of one slot; a success is logged on its own (count "1"), a failure is not. */
export async function retryImageSlot(request: ImageRequest, deps: ImageRunDeps = pageImageRunDeps): Promise<{ image: StudioImageResult; log: ImageGenerationLog; written: Promise<boolean> }> {
  const run = imageStudioCleanup.beginRun({ references: request.references });
  let image: StudioImageResult;
  try {
    image = await runImageSlot(request, deps);
  } catch (error) {
    run.end();
    throw error;
  }
  run.update({ references: request.references, images: [image] });
  const log = buildImageLog({
    prompt: request.prompt,
    model: request.model,
    config: { model: request.config.model, imageModel: request.config.imageModel, quality: request.config.quality, size: request.config.size, count: '1' },
    references: request.references,
    durationMs: image.durationMs,
    successCount: 1,
    failCount: 0,
    status: 'success',
    images: [image],
  });
  return { image, log, written: writeLog(log, run, deps) };
}
