// One creative, and the batch over the unfinished ones. Every result is patched into the project
// that started it, whatever the page shows by then.
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { editImages, generateImages } from '../../ai/imageClient';
import { pickModelForCapability } from '../../ai/modelRouting';
import type { ReferenceImage } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import { generateVideo, storeVideoResult } from '../../ai/videoClient';
import { randomId } from '../../canvas-model/ids';
import { useAssetStore, type NewAsset } from '../../canvas-model/assetStore';
import { uploadImage } from '../../canvas-model/media/imageStore';
import { runKey } from '../shared/projectStore';
import { failureText, studioNotice } from '../shared/studioNotices';
import {
  buildCreativePrompt,
  ecommerceVideoSize,
  httpsSourceUrl,
  mainImageReference,
  type CreativeItem,
  type CreativeOutput,
} from './ecommerceModel';
import { batchRunKey, ecommerceStore, type EcommerceStore } from './ecommerceStore';

export interface EcommerceGenerateDeps {
  store: EcommerceStore;
  generateImages: typeof generateImages;
  editImages: typeof editImages;
  generateVideo: typeof generateVideo;
  storeVideoResult: typeof storeVideoResult;
  uploadImage: (source: string) => ReturnType<typeof uploadImage>;
  addAsset: (asset: NewAsset) => unknown;
}

export const pageDeps = (): EcommerceGenerateDeps => ({
  store: ecommerceStore,
  generateImages,
  editImages,
  generateVideo,
  storeVideoResult,
  uploadImage: (source) => uploadImage(source),
  addAsset: (asset) => useAssetStore.getState().addAsset(asset),
});

export const noImageText = '图片接口没有返回结果';

/** The run model of a creative: the image model for pictures, the video model for the video. */
export function creativeRunModel(config: AiConfig, type: CreativeItem['type']) {
  return type === 'video'
    ? pickModelForCapability(config, config.videoModel || config.model, 'video')
    : pickModelForCapability(config, config.imageModel || config.model, 'image');
}

/**
 * Generates one creative of the project as it is now. Returns the new reference entry when an
 * image came back; nothing for the video, a failure or settings that are not ready.
 */
export async function generateCreativeItem(
  projectId: string,
  itemId: string,
  given?: ReferenceImage,
  deps: EcommerceGenerateDeps = pageDeps(),
): Promise<ReferenceImage | undefined> {
  const { store } = deps;
  const project = store.projectById(projectId);
  const creative = project?.items.find((i) => i.id === itemId);
  if (!project || !creative) return undefined;
  const aiConfig = useAiConfigStore.getState();
  const config = aiConfig.currentAiConfig();
  const runModel = creativeRunModel(config, creative.type);
  if (!aiConfig.isAiConfigReady(config, runModel)) {
    aiConfig.openConfigDialog(false);
    return undefined;
  }
  const hadProductReference = !!project.productReference;
  const reference = given ?? project.productReference ?? mainImageReference(project);
  const references = reference ? [reference] : [];
  const prompt = buildCreativePrompt(project, creative);
  const key = runKey(projectId, itemId);
  store.startRun(key, references);
  store.patchCreativeItem(projectId, itemId, { status: 'generating', error: undefined });
  const asset = (output: CreativeOutput) => ({
    title: `${store.projectById(projectId)?.title || project.title || '电商'}-${creative.title}`,
    tags: ['电商创作', creative.title],
    source: 'Velmora电商创作',
    metadata: { source: 'ecommerce' as const, projectId, creativeId: itemId, prompt, ...(output.type === 'image' ? { sourceUrl: output.sourceUrl } : {}) },
  });
  try {
    let made: ReferenceImage | undefined;
    if (creative.type === 'image') {
      const request = { ...config, model: runModel, imageModel: runModel, count: '1' };
      const images = reference ? await deps.editImages(request, prompt, references) : await deps.generateImages(request, prompt);
      const first = images[0];
      if (!first) throw new Error(noImageText);
      const stored = await deps.uploadImage(first.dataUrl);
      const output: CreativeOutput = {
        type: 'image',
        url: stored.url,
        sourceUrl: httpsSourceUrl(first.dataUrl),
        storageKey: stored.storageKey,
        width: stored.width,
        height: stored.height,
        bytes: stored.bytes,
        mimeType: stored.mimeType,
      };
      made = { id: randomId(), name: `${itemId}.png`, type: stored.mimeType || 'image/png', dataUrl: stored.url, url: output.sourceUrl, storageKey: stored.storageKey };
      const main = itemId === 'IMG-01' && !hadProductReference ? made : undefined;
      store.patchProject(projectId, (p) => ({
        ...p,
        items: p.items.map((i) => (i.id === itemId ? { ...i, status: 'success', output, error: undefined } : i)),
        // Set once, from the first main image of a project that had none (and still has none).
        ...(main && !p.productReference ? { productReference: main } : {}),
      }));
      deps.addAsset({
        kind: 'image',
        coverUrl: stored.url,
        data: { dataUrl: stored.url, storageKey: stored.storageKey, width: stored.width, height: stored.height, bytes: stored.bytes, mimeType: stored.mimeType },
        ...asset(output),
      });
    } else {
      const request = { ...config, model: runModel, videoModel: runModel, size: ecommerceVideoSize(config.size) };
      const stored = await deps.storeVideoResult(await deps.generateVideo(request, prompt, references));
      const output: CreativeOutput = {
        type: 'video',
        url: stored.url,
        storageKey: stored.storageKey,
        width: stored.width,
        height: stored.height,
        bytes: stored.bytes,
        mimeType: stored.mimeType,
      };
      store.patchCreativeItem(projectId, itemId, { status: 'success', output, error: undefined });
      deps.addAsset({
        kind: 'video',
        coverUrl: '',
        data: { url: stored.url, storageKey: stored.storageKey, width: stored.width || 1280, height: stored.height || 720, bytes: stored.bytes, mimeType: stored.mimeType },
        ...asset(output),
      });
    }
    studioNotice.success(`${creative.title}已生成并加入我的资产`);
    return made;
  } catch (error) {
    const message = failureText(error, '生成失败');
    store.patchCreativeItem(projectId, itemId, { status: 'failed', error: message });
    studioNotice.error(message);
    return undefined;
  } finally {
    store.endRun(key);
  }
}

export const allGeneratedText = '这套创意已经全部生成';

/** Runs the project's unfinished creatives one after another; a failure does not stop it. */
export async function generateAllCreatives(projectId: string, deps: EcommerceGenerateDeps = pageDeps()): Promise<void> {
  const { store } = deps;
  if (batchRunKey in store.store.getState().running) return;
  const project = store.projectById(projectId);
  if (!project) return;
  const queue = project.items.filter((i) => i.status !== 'success').map((i) => i.id);
  if (queue.length === 0) {
    studioNotice.info(allGeneratedText);
    return;
  }
  store.startRun(batchRunKey, projectId);
  try {
    let reference: ReferenceImage | undefined = project.productReference ?? mainImageReference(project);
    for (const itemId of queue) {
      const made = await generateCreativeItem(projectId, itemId, reference, deps);
      reference ??= made;
    }
  } finally {
    store.endRun(batchRunKey);
  }
}
