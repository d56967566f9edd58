// Steps the kinds of run share: reading settings and texts, the request a service call takes,
// and the rules checked before a video run starts.
import { t } from '../../app/i18n';
import { isMinimaxH3Model, isQuantizedH3Model, isSeedanceModel, videoProfileOf } from '../../ai/modelRouting';
import type { GeneratedImage, ReferenceImage, VideoRequestOptions } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import type { NodeInputs } from '../../canvas-model/nodeInputs';
import { audioSettingsOf as settingsOfRunConfig, buildGenerationRecord as recordOfRunConfig, type RunConfig } from '../../canvas-model/nodes';
import type { GenerationRecord, NodeMetadata, StoredMedia } from '../../canvas-model/types';
import { checkH3VideoConstraints, errorMessageOf, type GenerationMode } from './runConfig';
import type { GenerationClients } from './runTypes';

// The node helpers take any record of settings; an AiConfig is one.
export const audioSettingsOf = (config: AiConfig) => settingsOfRunConfig(config as unknown as RunConfig);
export const buildGenerationRecord = (type: GenerationRecord['generationType'], config: AiConfig, count: number, references: readonly ReferenceImage[]) =>
  recordOfRunConfig(type, config as unknown as RunConfig, count, references);

export const str = (v: unknown) => (typeof v === 'string' ? v : '');
export const fallbackText = (error: unknown, key = 'canvas.projectPage.generationFailed') => errorMessageOf(error) || t(key);
export const titleOf = (text: string, fallback: string) => text.slice(0, 32) || fallback;

/** Own image first; a later entry with the same id keeps the first position and gives its data. */
export function uniqueById(list: ReferenceImage[]): ReferenceImage[] {
  const out: ReferenceImage[] = [];
  const at = new Map<string, number>();
  for (const image of list) {
    const i = at.get(image.id);
    if (i === undefined) {
      at.set(image.id, out.length);
      out.push(image);
    } else out[i] = image;
  }
  return out;
}

export function h3Error(configuration: AiConfig, mode: GenerationMode, referenceMode: string, counts: { images: number; videos: number; audios: number }): string {
  const model = configuration.model;
  const isH3Video = mode === 'video' && isMinimaxH3Model(model);
  const profile = videoProfileOf(configuration, model);
  const variant =
    profile === 'quantized' ? 'quantized' : profile === 'manga' ? 'manga' : isQuantizedH3Model(model) ? 'quantized' : configuration.h3Variant || 'daily';
  return checkH3VideoConstraints({
    isH3Video,
    isFirstLast: isH3Video && referenceMode === 'first-last',
    variant,
    profile,
    resolution: configuration.vquality,
    seconds: configuration.videoSeconds,
    imageCount: counts.images,
    videoCount: counts.videos,
    audioCount: counts.audios,
  });
}

export const firstImage = async (clients: GenerationClients, images: GeneratedImage[], signal: AbortSignal): Promise<StoredMedia> => {
  const [first] = images;
  if (!first?.dataUrl) throw new Error(t('canvas.projectPage.generationFailed'));
  return clients.uploadImage(first.dataUrl, { signal });
};

export const requestImage = (clients: GenerationClients, configuration: AiConfig, prompt: string, references: ReferenceImage[], signal: AbortSignal) =>
  references.length > 0 ? clients.editImages(configuration, prompt, references, undefined, { signal }) : clients.generateImages(configuration, prompt, { signal });

export const videoRequestOptions = (configuration: AiConfig, referenceMode: string, references: ReferenceImage[], inputs: NodeInputs | undefined, signal: AbortSignal): VideoRequestOptions => {
  const model = configuration.model;
  const firstLast = referenceMode === 'first-last' && (isMinimaxH3Model(model) || isSeedanceModel(model));
  const options: VideoRequestOptions = { signal, referenceVideos: inputs?.referenceVideos ?? [], referenceAudios: inputs?.referenceAudios ?? [] };
  if (firstLast && references[0]) {
    options.firstImage = references[0];
    if (references[1]) options.lastImage = references[1];
  }
  return options;
};

export const videoFields = (configuration: AiConfig, referenceMode: string): NodeMetadata => ({
  model: configuration.model,
  size: configuration.size,
  seconds: configuration.videoSeconds,
  vquality: configuration.vquality,
  generateAudio: configuration.videoGenerateAudio,
  watermark: configuration.videoWatermark,
  h3Variant: configuration.h3Variant,
  videoReferenceMode: referenceMode,
});
