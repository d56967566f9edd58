// Retrying a node's own result (or one picture of its batch) in place, with the settings and
// references it was made with when it keeps them, else with those of its upstream settings node.
import { t } from '../../app/i18n';
import { mediaCapabilityOf } from '../../ai/modelRouting';
import type { ReferenceImage } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import { fitWithin } from '../../canvas-model/geometry';
import { randomId } from '../../canvas-model/ids';
import { buildUserMessages, collectNodeInputs, findUpstreamConfigNode, type NodeInputs } from '../../canvas-model/nodeInputs';
import { audioMetadataFromStored, imageMetadataFromStored, videoMetadataFromStored } from '../../canvas-model/nodes';
import type { CanvasNode, GenerationRecord, NodeMetadata } from '../../canvas-model/types';
import { generateFromNode } from './generateFromNode';
import { batchImageOf, centredResize, itemsOf, withoutError } from './nodeWrites';
import { isCancellation, resolveNodeConfig, type GenerationMode } from './runConfig';
import { audioSettingsOf, buildGenerationRecord, fallbackText, firstImage, h3Error, str, videoFields, videoRequestOptions } from './runRequests';
import type { BatchImage, RunKit } from './runTypes';

export async function retryNodeGeneration(kit: RunKit, nodeArg: CanvasNode, imageId?: string): Promise<void> {
  const { host, clients } = kit;
  const { patchNode, patchMeta, patchItem, markNode, findNode } = kit.write;
  const { registerGenerationRun, finishRun } = kit.registry;
  const node = findNode(nodeArg.id) ?? nodeArg;
  const nodes = host.getNodes();
  const connections = host.getConnections();
  const upstream = findUpstreamConfigNode(node.id, nodes, connections) ?? node;
  const m = node.type === 'image' ? node.metadata : undefined;
  const stored = Boolean(m?.generationType);
  const config = host.getConfig();
  const mode: GenerationMode = str(m?.model)
    ? (mediaCapabilityOf(config, str(m?.model), 'image') as GenerationMode)
    : node.type === 'text' || node.type === 'video' || node.type === 'audio'
      ? node.type
      : 'image';
  const configuration: AiConfig =
    stored && m
      ? {
          ...config,
          model: str(m.model) || config.imageModel || config.model,
          quality: str(m.quality) || config.quality,
          size: str(m.size) || config.size,
          background: m.background !== undefined && m.background !== null ? String(m.background) : config.background,
          count: '1',
        }
      : { ...resolveNodeConfig(config, upstream, mode), count: '1' };
  if (!host.isAiConfigReady(configuration, configuration.model)) {
    host.openConfigDialog();
    return;
  }
  let inputs: NodeInputs | undefined;
  if (!stored) {
    const basePrompt = str(upstream.metadata.prompt) || str(node.metadata.prompt);
    try {
      inputs = await clients.inlineReferenceImages(collectNodeInputs(upstream.id, nodes, connections, basePrompt), {});
    } catch (error) {
      host.showError(fallbackText(error));
      return;
    }
  }
  const prompt = (str(m?.prompt) || inputs?.prompt || '').trim();
  if (!prompt) {
    host.showWarning(t('canvas.projectPage.retryPromptMissing'));
    return;
  }
  const edit = stored ? m?.generationType === 'edit' : (inputs?.referenceImages.length ?? 0) > 0;
  let references: ReferenceImage[] = [];
  if (stored && m) {
    const loaded = await clients.loadStoredReferences(m);
    if (!loaded) {
      const text = t('canvas.projectPage.referenceMissing');
      host.showError(text);
      if (str(findNode(node.id)?.metadata.content)) markNode(node.id, 'success');
      else markNode(node.id, 'error', text);
      if (imageId) patchItem(node.id, 'images', imageId, { status: 'error', errorDetails: text });
      return;
    }
    references = loaded;
  } else if (edit && inputs) references = inputs.referenceImages;

  const referenceMode = str(upstream.metadata.videoReferenceMode) || str(node.metadata.videoReferenceMode) || 'reference';
  if (mode === 'video') {
    const rule = h3Error(configuration, mode, referenceMode, { images: references.length, videos: inputs?.referenceVideos.length ?? 0, audios: inputs?.referenceAudios.length ?? 0 });
    if (rule) {
      host.showError(rule);
      return;
    }
  }

  kit.registry.markRunning(node.id);
  markNode(node.id, 'loading');
  if (imageId) patchItem(node.id, 'images', imageId, (i) => ({ ...withoutError(i as unknown as NodeMetadata), status: 'loading' }) as BatchImage);
  const controller = registerGenerationRun(node.id, upstream.id, node.id);
  const signal = controller.signal;
  try {
    if (mode === 'text') {
      let last = '';
      const text = await clients.generateText(
        configuration,
        buildUserMessages({ prompt, referenceImages: inputs?.referenceImages ?? [] }),
        (soFar) => {
          if (signal.aborted) return;
          last = soFar;
          patchNode(node.id, (n) => ({ ...n, type: 'text', metadata: { ...n.metadata, content: soFar, status: 'loading' } }));
        },
        { signal },
      );
      if (signal.aborted) return;
      patchNode(node.id, (n) => ({ ...n, type: 'text', metadata: { ...withoutError(n.metadata), content: text || last, prompt, status: 'success' } }));
    } else if (mode === 'video') {
      const result = await clients.generateVideo(configuration, prompt, references, videoRequestOptions(configuration, referenceMode, references, inputs, signal));
      const media = await clients.storeVideoResult(result);
      if (signal.aborted) return;
      patchNode(node.id, (n) => ({
        ...centredResize(n, fitWithin(media.width || n.width, media.height || n.height, 420, 420)),
        type: 'video',
        metadata: { ...withoutError(n.metadata), ...videoMetadataFromStored(media), prompt, ...videoFields(configuration, referenceMode), status: 'success' },
      }));
    } else if (mode === 'audio') {
      const blob = await clients.generateSpeech(configuration, prompt, { signal });
      const media = await clients.storeSpeechAudio(blob, configuration.audioFormat);
      if (signal.aborted) return;
      patchMeta(node.id, (meta) => ({ ...withoutError(meta), ...audioMetadataFromStored(media), prompt, ...audioSettingsOf(configuration) }));
    } else {
      const media = await firstImage(clients, await (edit ? clients.editImages(configuration, prompt, references, undefined, { signal }) : clients.generateImages(configuration, prompt, { signal })), signal);
      if (signal.aborted) return;
      const item = batchImageOf(imageId || str(m?.primaryImageId) || randomId(), media);
      const record: GenerationRecord =
        stored && m
          ? {
              generationType: m.generationType as GenerationRecord['generationType'],
              model: configuration.model,
              size: configuration.size,
              quality: configuration.quality,
              ...(configuration.background ? { background: configuration.background } : {}),
              count: typeof m.count === 'number' && m.count > 0 ? m.count : 1,
              references: Array.isArray(m.references) ? (m.references as string[]) : [],
            }
          : buildGenerationRecord(edit ? 'edit' : 'generation', configuration, 1, references);
      patchNode(node.id, (n) => {
        const images = itemsOf<BatchImage>(n.metadata.images)?.map((i) => (i.id === item.id ? item : i));
        const base = { ...n.metadata, ...record, prompt, ...(images ? { images } : {}) };
        if (imageId && str(n.metadata.content)) return { ...n, type: 'image', metadata: { ...withoutError(base), status: 'success' } };
        const natural = { w: item.naturalWidth || n.width, h: item.naturalHeight || n.height };
        let sized: CanvasNode;
        if (!imageId) sized = { ...n, ...fitWithin(natural.w, natural.h, 340, 240) };
        else if (n.metadata.freeResize) sized = n;
        else {
          const side = Math.max(n.width, n.height);
          sized = centredResize(n, fitWithin(natural.w, natural.h, side, side));
        }
        return { ...sized, type: 'image', metadata: { ...withoutError(base), ...imageMetadataFromStored(media), primaryImageId: item.id } };
      });
    }
  } catch (error) {
    if (isCancellation(error, signal)) return;
    const text = fallbackText(error);
    host.showError(text);
    if (str(findNode(node.id)?.metadata.content)) markNode(node.id, 'success');
    else markNode(node.id, 'error', text);
    if (imageId) patchItem(node.id, 'images', imageId, { status: 'error', errorDetails: text });
  } finally {
    finishRun(node.id, controller);
  }
}

export function retryNodeFromView(kit: RunKit, node: CanvasNode): Promise<void> {
  // A config node is started again as its own body starts it; a retry would turn it into
  // the image node of its result.
  if (node.type === 'config') {
    const mode = (str(node.metadata.generationMode) || 'image') as GenerationMode;
    return generateFromNode(kit, node.id, mode, str(node.metadata.composerContent) || str(node.metadata.prompt));
  }
  const textCount = Number(node.metadata.textCount);
  if (node.type === 'text' && textCount > 1) return generateFromNode(kit, node.id, 'text', str(node.metadata.prompt));
  return retryNodeGeneration(kit, node);
}
