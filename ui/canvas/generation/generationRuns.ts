// Generation runs on canvas nodes: the run registry and stopping, the four kinds of run, retries
// and the two editor runs. Every write after an await is a functional update of the node list
// that touches only the run's own nodes by id, so moves, edits and other runs made meanwhile
// survive and a node deleted meanwhile stays deleted.
import { t } from '../../app/i18n';
import { isMinimaxH3Model, isQuantizedH3Model, isSeedanceModel, mediaCapabilityOf, videoProfileOf } from '../../ai/modelRouting';
import type { ChatMessage, GeneratedImage, ReferenceImage, SignalOption, VideoRequestOptions, VideoResult } from '../../ai/requestTypes';
import type { AiConfig, ModelCapability } from '../../ai/types';
import { fitAspectInBox, fitWithin } from '../../canvas-model/geometry';
import { randomId } from '../../canvas-model/ids';
import { buildUserMessages, collectNodeInputs, findUpstreamConfigNode, imageReferenceOf, referenceKeysOf, type NodeInputs } from '../../canvas-model/nodeInputs';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import { audioMetadataFromStored, audioSettingsOf as settingsOfRunConfig, buildGenerationRecord as recordOfRunConfig, imageMetadataFromStored, videoMetadataFromStored, type RunConfig } from '../../canvas-model/nodes';
import type { CanvasConnection, CanvasNode, GenerationRecord, NodeMetadata, StoredMedia } from '../../canvas-model/types';
import { storedImageMetadata } from '../projectOpening';
import { cameraAnglePrompt, checkH3VideoConstraints, clampImageCount, describeCameraAngle, errorMessageOf, isCancellation, resolveNodeConfig, type CameraAngleSettings, type GenerationMode } from './runConfig';

export interface GenerationRun {
  targetNodeId: string;
  originNodeId: string;
  runningNodeId: string;
  controller: AbortController;
}

export interface BatchImage {
  id: string;
  status: 'idle' | 'loading' | 'success' | 'error';
  content: string;
  storageKey?: string;
  naturalWidth: number;
  naturalHeight: number;
  bytes: number;
  mimeType: string;
  errorDetails?: string;
}

export interface BatchText {
  id: string;
  status: 'idle' | 'loading' | 'success' | 'error';
  content: string;
  errorDetails?: string;
}

/** The service calls a run makes; the page passes the real clients, tests their own. */
export interface GenerationClients {
  generateImages(config: AiConfig, prompt: string, options?: SignalOption): Promise<GeneratedImage[]>;
  editImages(config: AiConfig, prompt: string, references: ReferenceImage[], mask?: ReferenceImage, options?: SignalOption): Promise<GeneratedImage[]>;
  generateText(config: AiConfig, messages: ChatMessage[], onDelta: (textSoFar: string) => void, options?: SignalOption): Promise<string>;
  generateVideo(config: AiConfig, prompt: string, referenceImages: ReferenceImage[], options: VideoRequestOptions): Promise<VideoResult>;
  storeVideoResult(result: VideoResult): Promise<StoredMedia>;
  generateSpeech(config: AiConfig, text: string, options?: SignalOption): Promise<Blob>;
  storeSpeechAudio(blob: Blob, format: string): Promise<StoredMedia>;
  uploadImage(source: string, options: { signal: AbortSignal }): Promise<StoredMedia>;
  inlineReferenceImages(inputs: NodeInputs, options: { signal?: AbortSignal }): Promise<NodeInputs>;
  loadStoredReferences(metadata: NodeMetadata): Promise<ReferenceImage[] | undefined>;
}

/** What a run needs of the page: current state, functional setters and the page's notices. */
export interface GenerationHost {
  getNodes(): CanvasNode[];
  getConnections(): CanvasConnection[];
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setConnections(update: (connections: CanvasConnection[]) => CanvasConnection[]): void;
  getConfig(): AiConfig;
  isAiConfigReady(config: AiConfig, model: string): boolean;
  openConfigDialog(): void;
  setRunningNodeId(update: (current: string | null) => string | null): void;
  /** The node becomes the only selection, the selected connection clears and its panel opens. */
  focusRunNode(nodeId: string): void;
  closePanel(nodeId: string): void;
  collapseBatch(nodeId: string): void;
  closeEditors?(): void;
  showError(text: string): void;
  showWarning(text: string): void;
  confirm(options: { title: string; content: string; okText: string; cancelText: string; onOk(): void }): void;
}

export interface MaskEdit {
  prompt: string;
  maskDataUrl: string;
}

// The node helpers take any record of settings; an AiConfig is one.
const audioSettingsOf = (config: AiConfig) => settingsOfRunConfig(config as unknown as RunConfig);
const buildGenerationRecord = (type: GenerationRecord['generationType'], config: AiConfig, count: number, references: readonly ReferenceImage[]) =>
  recordOfRunConfig(type, config as unknown as RunConfig, count, references);

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const fallbackText = (error: unknown, key = 'canvas.projectPage.generationFailed') => errorMessageOf(error) || t(key);
const titleOf = (text: string, fallback: string) => text.slice(0, 32) || fallback;

function centredResize(node: CanvasNode, size: { width: number; height: number }): CanvasNode {
  const cx = node.position.x + node.width / 2;
  const cy = node.position.y + node.height / 2;
  return { ...node, width: size.width, height: size.height, position: { x: cx - size.width / 2, y: cy - size.height / 2 } };
}

const withoutError = (m: NodeMetadata): NodeMetadata => {
  const { errorDetails: _dropped, ...rest } = m;
  return rest;
};

function itemsOf<T>(v: unknown): T[] | undefined {
  return Array.isArray(v) ? (v as T[]) : undefined;
}

function placeholderImage(): BatchImage {
  return { id: randomId(), status: 'loading', content: '', naturalWidth: 0, naturalHeight: 0, bytes: 0, mimeType: '' };
}

function batchImageOf(id: string, stored: StoredMedia): BatchImage {
  return {
    id,
    status: 'success',
    content: stored.url,
    storageKey: stored.storageKey,
    naturalWidth: stored.width ?? 0,
    naturalHeight: stored.height ?? 0,
    bytes: stored.bytes,
    mimeType: stored.mimeType,
  };
}

/** Own image first; a later entry with the same id keeps the first position and gives its data. */
function uniqueById(list: ReferenceImage[]): ReferenceImage[] {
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

/** A node's loading state after a stop: idle, its loading items cancelled, finished ones kept. */
export function resetStoppedNode(node: CanvasNode): CanvasNode {
  const canceled = t('common.requestCanceled');
  const m = node.metadata;
  const cancelItems = <T extends { status?: string }>(items: T[] | undefined) =>
    items?.some((i) => i?.status === 'loading') ? items.map((i) => (i?.status === 'loading' ? { ...i, status: 'error', errorDetails: canceled } : i)) : items;
  const images = cancelItems(itemsOf<BatchImage>(m.images));
  const texts = cancelItems(itemsOf<BatchText>(m.texts));
  const loading = m.status === 'loading';
  if (!loading && images === m.images && texts === m.texts) return node;
  const metadata: NodeMetadata = loading ? { ...withoutError(m), status: 'idle' } : { ...m };
  if (images) metadata.images = images;
  if (texts) metadata.texts = texts;
  return { ...node, metadata };
}

export function createGenerationRuns(host: GenerationHost, clients: GenerationClients) {
  const runs = new Map<string, GenerationRun>();

  // ---- write-back: only the named node, and only while it exists ----
  const patchNode = (id: string, update: (node: CanvasNode) => CanvasNode) =>
    host.setNodes((prev) => {
      const i = prev.findIndex((n) => n.id === id);
      if (i < 0) return prev;
      const next = prev.slice();
      next[i] = update(prev[i]);
      return next;
    });
  const patchMeta = (id: string, patch: NodeMetadata | ((m: NodeMetadata) => NodeMetadata)) =>
    patchNode(id, (n) => ({ ...n, metadata: typeof patch === 'function' ? patch(n.metadata) : { ...n.metadata, ...patch } }));
  const patchItem = (id: string, list: 'images' | 'texts', itemId: string, patch: Partial<BatchImage & BatchText> | ((item: BatchImage & BatchText) => BatchImage | BatchText)) =>
    patchMeta(id, (m) => {
      const items = itemsOf<BatchImage & BatchText>(m[list]);
      if (!items?.some((i) => i.id === itemId)) return m;
      return { ...m, [list]: items.map((i) => (i.id === itemId ? (typeof patch === 'function' ? patch(i) : { ...i, ...patch }) : i)) };
    });
  const markNode = (id: string, status: 'loading' | 'success' | 'error' | 'idle', errorDetails?: string) =>
    patchMeta(id, (m) => (errorDetails === undefined ? { ...withoutError(m), status } : { ...m, status, errorDetails }));
  const findNode = (id: string) => host.getNodes().find((n) => n.id === id);
  const appendTarget = (source: CanvasNode, target: CanvasNode) => {
    host.setNodes((prev) => [...prev, target]);
    host.setConnections((prev) => [...prev, { id: randomId(), fromNodeId: source.id, toNodeId: target.id }]);
  };

  // ---- registry ----
  const resetNodes = (ids: Set<string>) => {
    if (ids.size === 0) return;
    host.setNodes((prev) => (prev.some((n) => ids.has(n.id)) ? prev.map((n) => (ids.has(n.id) ? resetStoppedNode(n) : n)) : prev));
  };

  /** Removes every entry of the controller; returns the targets and origins they named. */
  const dropController = (controller: AbortController): Set<string> => {
    const ids = new Set<string>();
    for (const [target, run] of [...runs]) {
      if (run.controller !== controller) continue;
      runs.delete(target);
      ids.add(run.targetNodeId).add(run.originNodeId);
    }
    return ids;
  };

  function registerGenerationRun(targetNodeId: string, originNodeId: string, runningNodeId = originNodeId, controller = new AbortController()): AbortController {
    const earlier = runs.get(targetNodeId);
    if (earlier && earlier.controller !== controller) {
      earlier.controller.abort();
      // The earlier run ends silently; its other targets must not spin until a reload.
      resetNodes(dropController(earlier.controller));
    }
    runs.set(targetNodeId, { targetNodeId, originNodeId, runningNodeId, controller });
    return controller;
  }

  function releaseGenerationRun(targetNodeId: string, controller: AbortController): void {
    if (runs.get(targetNodeId)?.controller === controller) runs.delete(targetNodeId);
  }

  function stopNodeRuns(nodeId: string): void {
    const ids = new Set<string>();
    for (const [target, run] of [...runs]) {
      if (run.runningNodeId !== nodeId) continue;
      run.controller.abort();
      runs.delete(target);
      ids.add(run.targetNodeId).add(run.originNodeId);
    }
    host.setRunningNodeId((current) => (current === nodeId ? null : current));
    resetNodes(ids);
  }

  function confirmStopNodeRuns(nodeId: string): void {
    host.confirm({
      title: t('canvas.projectPage.stopTitle'),
      content: t('canvas.projectPage.stopDescription'),
      okText: t('canvas.projectPage.stop'),
      cancelText: t('canvas.projectPage.continue'),
      onOk: () => stopNodeRuns(nodeId),
    });
  }

  /** Ends a run: its entry goes, and the marker clears unless the run was cancelled (a stop already cleared it; a newer run owns it). */
  const finishRun = (targetNodeId: string, controller: AbortController) => {
    releaseGenerationRun(targetNodeId, controller);
    if (!controller.signal.aborted) host.setRunningNodeId(() => null);
  };

  // ---- shared steps ----
  function h3Error(configuration: AiConfig, mode: GenerationMode, referenceMode: string, counts: { images: number; videos: number; audios: number }): string {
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

  const firstImage = async (images: GeneratedImage[], signal: AbortSignal): Promise<StoredMedia> => {
    const [first] = images;
    if (!first?.dataUrl) throw new Error(t('canvas.projectPage.generationFailed'));
    return clients.uploadImage(first.dataUrl, { signal });
  };

  const requestImage = (configuration: AiConfig, prompt: string, references: ReferenceImage[], signal: AbortSignal) =>
    references.length > 0 ? clients.editImages(configuration, prompt, references, undefined, { signal }) : clients.generateImages(configuration, prompt, { signal });

  const videoRequestOptions = (configuration: AiConfig, referenceMode: string, references: ReferenceImage[], inputs: NodeInputs | undefined, signal: AbortSignal): VideoRequestOptions => {
    const model = configuration.model;
    const firstLast = referenceMode === 'first-last' && (isMinimaxH3Model(model) || isSeedanceModel(model));
    const options: VideoRequestOptions = { signal, referenceVideos: inputs?.referenceVideos ?? [], referenceAudios: inputs?.referenceAudios ?? [] };
    if (firstLast && references[0]) {
      options.firstImage = references[0];
      if (references[1]) options.lastImage = references[1];
    }
    return options;
  };

  const videoFields = (configuration: AiConfig, referenceMode: string): NodeMetadata => ({
    model: configuration.model,
    size: configuration.size,
    seconds: configuration.videoSeconds,
    vquality: configuration.vquality,
    generateAudio: configuration.videoGenerateAudio,
    watermark: configuration.videoWatermark,
    h3Variant: configuration.h3Variant,
    videoReferenceMode: referenceMode,
  });

  /** Metadata replaced "exactly" still keeps the node's group. */
  const exactly = (node: CanvasNode, metadata: NodeMetadata): NodeMetadata => (node.metadata.groupId ? { ...metadata, groupId: node.metadata.groupId } : metadata);

  interface RunContext {
    node: CanvasNode;
    mode: GenerationMode;
    promptText: string;
    configuration: AiConfig;
    inputs: NodeInputs;
    prompt: string;
    controller: AbortController;
    /** The node that receives the result, once the branch has chosen it. */
    target?: string;
  }

  // ---- image branch ----
  async function imageBranch(ctx: RunContext): Promise<void> {
    const { node, configuration, inputs, prompt, promptText, controller } = ctx;
    const signal = controller.signal;
    const content = str(node.metadata.content);
    const count = clampImageCount(configuration.count);
    const own = node.type === 'image' && content ? imageReferenceOf(node) : undefined;
    const references = uniqueById([...(own ? [own] : []), ...inputs.referenceImages]);
    const record = buildGenerationRecord(references.length > 0 ? 'edit' : 'generation', configuration, count, references);
    const placeholders = Array.from({ length: count }, placeholderImage);
    const title = titleOf(prompt, 'Generated Image');
    const targetMeta: NodeMetadata = { prompt, status: 'loading', images: placeholders, ...record };
    const selfTarget = node.type === 'image' && !content;
    let targetId = node.id;
    if (selfTarget) {
      patchNode(node.id, (n) => {
        const { primaryImageId: _stale, ...rest } = withoutError(n.metadata);
        return { ...n, title, metadata: { ...rest, ...targetMeta } };
      });
    } else {
      const kind = node.type === 'config' || node.type === 'image' ? node.type : 'text';
      const box = nodeKindSizes[kind];
      const image = nodeKindSizes.image;
      targetId = randomId();
      const target: CanvasNode = {
        id: targetId,
        type: 'image',
        title,
        position: { x: node.position.x + box.width + 96, y: node.position.y + box.height / 2 - image.height / 2 },
        width: image.width,
        height: image.height,
        metadata: targetMeta,
      };
      if (node.type === 'config') markNode(node.id, 'loading');
      else if (node.type === 'image') markNode(node.id, 'success');
      else {
        const text = nodeKindSizes.text;
        patchNode(node.id, (n) => ({
          ...n,
          type: 'text',
          title: titleOf(promptText, 'Prompt'),
          width: text.width,
          height: text.height,
          metadata: { ...withoutError(n.metadata), content: promptText, prompt: promptText, status: 'success', fontSize: 14 },
        }));
      }
      appendTarget(node, target);
    }
    ctx.target = targetId;
    host.focusRunNode(node.id);
    if (!selfTarget) registerGenerationRun(targetId, node.id, node.id, controller);

    const slotConfig = { ...configuration, count: '1' };
    let succeeded = 0;
    let firstFailure = '';
    let failed = 0;
    await Promise.all(
      placeholders.map(async (slot) => {
        try {
          const stored = await firstImage(await requestImage(slotConfig, prompt, references, signal), signal);
          if (signal.aborted) return;
          succeeded += 1;
          const item = batchImageOf(slot.id, stored);
          patchNode(targetId, (n) => {
            const images = (itemsOf<BatchImage>(n.metadata.images) ?? []).map((i) => (i.id === slot.id ? item : i));
            if (n.metadata.primaryImageId) return { ...n, metadata: { ...n.metadata, images } };
            const sized = centredResize(n, fitWithin(item.naturalWidth || n.width, item.naturalHeight || n.height, 340, 240));
            return {
              ...sized,
              metadata: {
                ...n.metadata,
                images,
                ...storedImageMetadata(stored),
                primaryImageId: slot.id,
              },
            };
          });
          if (node.type === 'config') markNode(node.id, 'success');
        } catch (error) {
          if (isCancellation(error, signal)) return;
          const text = fallbackText(error);
          failed += 1;
          firstFailure ||= text;
          patchItem(targetId, 'images', slot.id, { status: 'error', errorDetails: text });
        }
      }),
    );
    if (!selfTarget) releaseGenerationRun(targetId, controller);
    if (signal.aborted) return;
    if (failed > 0) host.showError(succeeded > 0 ? t('canvas.projectPage.partialFailed') : firstFailure || t('canvas.projectPage.generationFailed'));
    if (node.type === 'config') {
      if (succeeded > 0) markNode(node.id, 'success');
      else markNode(node.id, 'error', t('canvas.projectPage.generationFailed'));
    }
    if (succeeded > 0) markNode(targetId, 'success');
    else markNode(targetId, 'error', t('canvas.projectPage.allFailed'));
  }

  // ---- text branch ----
  async function textBranch(ctx: RunContext): Promise<void> {
    const { node, configuration, inputs, prompt, controller } = ctx;
    const signal = controller.signal;
    const count = clampImageCount(node.metadata.textCount ?? 1);
    const placeholders: BatchText[] = Array.from({ length: count }, () => ({ id: randomId(), status: 'loading', content: '' }));
    const title = titleOf(prompt, 'Generated Text');
    const metadata: NodeMetadata = {
      prompt,
      status: 'loading',
      fontSize: 14,
      model: configuration.model,
      reasoningEffort: configuration.reasoningEffort,
      textCount: count,
      texts: placeholders,
      primaryTextId: placeholders[0].id,
    };
    const selfTarget = node.type === 'text' && !str(node.metadata.content);
    let targetId = node.id;
    if (selfTarget) patchNode(node.id, (n) => ({ ...n, type: 'text', title, metadata: exactly(n, metadata) }));
    else {
      const kind = node.type === 'config' ? 'config' : 'text';
      const box = nodeKindSizes[kind];
      const size = nodeKindSizes.text;
      targetId = randomId();
      if (node.type === 'config') markNode(node.id, 'loading');
      appendTarget(node, {
        id: targetId,
        type: 'text',
        title,
        position: { x: node.position.x + box.width + 96, y: node.position.y + box.height / 2 - size.height / 2 },
        width: size.width,
        height: size.height,
        metadata,
      });
    }
    ctx.target = targetId;
    host.focusRunNode(node.id);
    registerGenerationRun(targetId, node.id, node.id, controller);

    const messages = buildUserMessages({ prompt, referenceImages: inputs.referenceImages });
    const writeText = (itemId: string, text: string, status?: BatchText['status']) =>
      patchNode(targetId, (n) => {
        const texts = (itemsOf<BatchText>(n.metadata.texts) ?? []).map((i) => (i.id === itemId ? { ...i, content: text, ...(status ? { status } : {}) } : i));
        const primary = n.metadata.primaryTextId === itemId;
        return { ...n, metadata: { ...n.metadata, texts, ...(primary ? { content: text } : {}) } };
      });
    const outcomes = await Promise.all(
      placeholders.map(async (slot): Promise<BatchText | undefined> => {
        let last = '';
        try {
          const text = await clients.generateText(
            configuration,
            messages,
            (soFar) => {
              if (signal.aborted) return;
              last = soFar;
              writeText(slot.id, soFar);
            },
            { signal },
          );
          if (signal.aborted) return undefined;
          const done: BatchText = { id: slot.id, status: 'success', content: text || last };
          writeText(slot.id, done.content, 'success');
          return done;
        } catch (error) {
          if (isCancellation(error, signal)) return undefined;
          const failedItem: BatchText = { id: slot.id, status: 'error', content: '', errorDetails: fallbackText(error) };
          patchItem(targetId, 'texts', slot.id, { status: 'error', errorDetails: failedItem.errorDetails });
          return failedItem;
        }
      }),
    );
    releaseGenerationRun(targetId, controller);
    if (signal.aborted) return;
    const successes = outcomes.filter((o): o is BatchText => o?.status === 'success');
    const failures = outcomes.filter((o): o is BatchText => o?.status === 'error');
    if (successes.length <= 1) host.collapseBatch(targetId);
    if (failures.length > 0) host.showError(successes.length > 0 ? t('canvas.projectPage.partialTextFailed') : failures[0].errorDetails || t('canvas.projectPage.generationFailed'));
    patchMeta(targetId, (m) => {
      const primary = successes.find((s) => s.id === m.primaryTextId) ?? successes[0];
      const next: NodeMetadata = { ...m, content: primary?.content ?? '', texts: successes, primaryTextId: primary?.id };
      return successes.length > 0 ? { ...withoutError(next), status: 'success' } : { ...next, status: 'error', errorDetails: t('canvas.projectPage.generationFailed') };
    });
    if (node.type === 'config') {
      if (successes.length > 0) markNode(node.id, 'success');
      else markNode(node.id, 'error', t('canvas.projectPage.generationFailed'));
    }
  }

  /**
   * Video and audio results go into the node itself when it is an empty node of that kind (which
   * takes exactly the run's metadata); otherwise into a new node connected from it. Registers the
   * target with the run's controller.
   */
  function placeMediaTarget(
    ctx: RunContext,
    kind: 'video' | 'audio',
    title: string,
    metadata: NodeMetadata,
    frame: Pick<CanvasNode, 'position' | 'width' | 'height'>,
  ): string {
    const { node } = ctx;
    let targetId = node.id;
    if (node.type === kind && !str(node.metadata.content)) patchNode(node.id, (n) => ({ ...n, title, metadata: exactly(n, metadata) }));
    else {
      targetId = randomId();
      markNode(node.id, 'success');
      appendTarget(node, { id: targetId, type: kind, title, ...frame, metadata });
    }
    ctx.target = targetId;
    registerGenerationRun(targetId, node.id, node.id, ctx.controller);
    return targetId;
  }

  // ---- video branch ----
  async function videoBranch(ctx: RunContext): Promise<void> {
    const { node, configuration, inputs, prompt, controller } = ctx;
    const signal = controller.signal;
    const referenceMode = str(node.metadata.videoReferenceMode) || 'reference';
    const box = fitAspectInBox(configuration.size, 420, 236) ?? { width: 420, height: 236 };
    const metadata: NodeMetadata = { prompt, status: 'loading', ...videoFields(configuration, referenceMode), references: referenceKeysOf(inputs) };
    const targetId = placeMediaTarget(ctx, 'video', titleOf(prompt, 'Generated Video'), metadata, {
      position: { x: node.position.x + (node.width || box.width) + 96, y: node.position.y },
      width: box.width,
      height: box.height,
    });
    try {
      const result = await clients.generateVideo(configuration, prompt, inputs.referenceImages, videoRequestOptions(configuration, referenceMode, inputs.referenceImages, inputs, signal));
      const stored = await clients.storeVideoResult(result);
      if (signal.aborted) return;
      patchNode(targetId, (n) => ({
        ...centredResize(n, fitWithin(stored.width || box.width, stored.height || box.height, 420, 420)),
        metadata: { ...withoutError(n.metadata), ...videoMetadataFromStored(stored), ...metadata, status: 'success' },
      }));
    } finally {
      releaseGenerationRun(targetId, controller);
    }
  }

  // ---- audio branch ----
  async function audioBranch(ctx: RunContext): Promise<void> {
    const { node, configuration, prompt, controller } = ctx;
    const signal = controller.signal;
    const settings = audioSettingsOf(configuration);
    const metadata: NodeMetadata = { prompt, status: 'loading', ...settings };
    const size = nodeKindSizes.audio;
    const targetId = placeMediaTarget(ctx, 'audio', titleOf(prompt, 'Generated Audio'), metadata, {
      position: { x: node.position.x + (node.width || size.width) + 96, y: node.position.y + ((node.height || size.height) - size.height) / 2 },
      width: size.width,
      height: size.height,
    });
    try {
      const blob = await clients.generateSpeech(configuration, prompt, { signal });
      const stored = await clients.storeSpeechAudio(blob, configuration.audioFormat);
      if (signal.aborted) return;
      patchMeta(targetId, (m) => ({ ...withoutError(m), ...audioMetadataFromStored(stored), prompt, ...settings }));
    } finally {
      releaseGenerationRun(targetId, controller);
    }
  }

  // ---- plug-in types that write one image back into themselves ----
  async function writeBackRun(node: CanvasNode, promptText: string, configuration: AiConfig, promptPrefix: string): Promise<void> {
    const text = promptText.trim();
    if (!text) return;
    host.setRunningNodeId(() => node.id);
    const controller = registerGenerationRun(node.id, node.id, node.id);
    const signal = controller.signal;
    patchMeta(node.id, (m) => ({ ...withoutError(m), prompt: text, status: 'loading' }));
    try {
      const inputs = await clients.inlineReferenceImages(collectNodeInputs(node.id, host.getNodes(), host.getConnections(), promptPrefix + text), { signal });
      const one = { ...configuration, count: '1' };
      const stored = await firstImage(await requestImage(one, inputs.prompt, inputs.referenceImages, signal), signal);
      if (signal.aborted) return;
      patchMeta(node.id, (m) => ({ ...withoutError(m), ...imageMetadataFromStored(stored), prompt: text, model: configuration.model, status: 'success' }));
      host.closePanel(node.id);
    } catch (error) {
      if (isCancellation(error, signal)) return;
      const message = fallbackText(error);
      host.showError(message);
      markNode(node.id, 'error', message);
    } finally {
      finishRun(node.id, controller);
    }
  }

  async function generateFromNode(nodeId: string, requestedMode: GenerationMode, promptText: string): Promise<void> {
    const start = findNode(nodeId);
    if (!start) return;
    const config = host.getConfig();
    let mode = requestedMode;
    if (start.type === 'config' && !start.metadata.generationMode) {
      mode = mediaCapabilityOf(config, str(start.metadata.model), requestedMode as ModelCapability) as GenerationMode;
      if (mode !== requestedMode) patchMeta(start.id, { generationMode: mode });
    }
    const configuration = resolveNodeConfig(config, start, mode);
    if (!host.isAiConfigReady(configuration, configuration.model)) {
      host.openConfigDialog();
      return;
    }
    const builtinPanel = getNodeTypeDefinition(start.type)?.useBuiltinPanel;
    if (builtinPanel?.writeBackToSelf && builtinPanel.mode === 'image' && mode === 'image') return writeBackRun(start, promptText, configuration, builtinPanel.promptPrefix ?? '');

    host.setRunningNodeId(() => start.id);
    const controller = registerGenerationRun(start.id, start.id, start.id);
    const signal = controller.signal;
    let marked = false;
    const ctx: Partial<RunContext> = {};
    try {
      const source = str(start.metadata.content).trim();
      const revise = start.type === 'text' && source !== '' && mode === 'text';
      const prompt = revise ? t('canvas.projectPage.editTextPrompt', { source, prompt: promptText }) : promptText;
      let inputs: NodeInputs;
      try {
        inputs = await clients.inlineReferenceImages(collectNodeInputs(start.id, host.getNodes(), host.getConnections(), prompt), { signal });
      } catch (error) {
        if (!isCancellation(error, signal)) host.showError(fallbackText(error));
        return;
      }
      if (signal.aborted) return;
      const trimmed = inputs.prompt.trim();
      if (mode === 'video') {
        const referenceMode = str(start.metadata.videoReferenceMode) || 'reference';
        const rule = h3Error(configuration, mode, referenceMode, { images: inputs.referenceImages.length, videos: inputs.referenceVideos.length, audios: inputs.referenceAudios.length });
        if (rule) {
          host.showError(rule);
          markNode(start.id, 'error', rule);
          return;
        }
      }
      if ((mode === 'text' || mode === 'audio') && !trimmed) return;
      if (start.type !== 'image' && !revise) {
        marked = true;
        patchMeta(start.id, (m) => ({ ...withoutError(m), status: 'loading', ...(start.type !== 'config' ? { prompt: promptText } : {}) }));
      }
      // The branches place new nodes from the node as it is now, not as it was before the awaits.
      const node = findNode(start.id);
      if (!node) return;
      Object.assign(ctx, { node, mode, promptText, configuration, inputs, prompt: trimmed, controller });
      const run = ctx as RunContext;
      if (mode === 'image') await imageBranch(run);
      else if (mode === 'text') await textBranch(run);
      else if (mode === 'video') await videoBranch(run);
      else await audioBranch(run);
    } catch (error) {
      if (isCancellation(error, signal)) return;
      const message = fallbackText(error);
      host.showError(message);
      if (ctx.target) markNode(ctx.target, 'error', message);
      if (marked && ctx.target !== start.id) markNode(start.id, 'error', message);
    } finally {
      finishRun(start.id, controller);
    }
  }

  async function retryNodeGeneration(nodeArg: CanvasNode, imageId?: string): Promise<void> {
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

    host.setRunningNodeId(() => node.id);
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
        const media = await firstImage(await (edit ? clients.editImages(configuration, prompt, references, undefined, { signal }) : clients.generateImages(configuration, prompt, { signal })), signal);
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

  function retryNodeFromView(node: CanvasNode): Promise<void> {
    // A config node is started again as its own body starts it; a retry would turn it into
    // the image node of its result.
    if (node.type === 'config') {
      const mode = (str(node.metadata.generationMode) || 'image') as GenerationMode;
      return generateFromNode(node.id, mode, str(node.metadata.composerContent) || str(node.metadata.prompt));
    }
    const textCount = Number(node.metadata.textCount);
    if (node.type === 'text' && textCount > 1) return generateFromNode(node.id, 'text', str(node.metadata.prompt));
    return retryNodeGeneration(node);
  }

  async function editToNewNode(
    node: CanvasNode,
    o: { configuration: AiConfig; prompt: string; title: string; size: { width: number; height: number }; mask?: ReferenceImage; failureKey: string; announce: boolean },
  ): Promise<void> {
    const reference = imageReferenceOf(node);
    if (!reference) return;
    const record = buildGenerationRecord('edit', o.configuration, 1, [reference]);
    host.closeEditors?.();
    const target: CanvasNode = {
      id: randomId(),
      type: 'image',
      title: o.title,
      position: { x: node.position.x + node.width + 96, y: node.position.y },
      width: o.size.width,
      height: o.size.height,
      metadata: { prompt: o.prompt, status: 'loading', ...record },
    };
    host.setRunningNodeId(() => target.id);
    appendTarget(node, target);
    host.focusRunNode(target.id);
    const controller = registerGenerationRun(target.id, node.id, target.id);
    const signal = controller.signal;
    try {
      const media = await firstImage(await clients.editImages(o.configuration, o.prompt, [reference], o.mask, { signal }), signal);
      if (signal.aborted) return;
      patchNode(target.id, (n) => ({
        ...n,
        ...fitWithin(media.width || n.width, media.height || n.height, o.size.width, o.size.height),
        metadata: { ...withoutError(n.metadata), ...imageMetadataFromStored(media), prompt: o.prompt, ...record },
      }));
    } catch (error) {
      if (isCancellation(error, signal)) return;
      const text = fallbackText(error, o.failureKey);
      if (o.announce) host.showError(text);
      markNode(target.id, 'error', text);
    } finally {
      finishRun(target.id, controller);
    }
  }

  async function maskEditToNewNode(node: CanvasNode, edit: MaskEdit): Promise<void> {
    if (!str(node.metadata.content)) return;
    const configuration = { ...resolveNodeConfig(host.getConfig(), node, 'image'), count: '1', size: str(node.metadata.size) || 'auto' };
    if (!host.isAiConfigReady(configuration, configuration.model)) {
      host.openConfigDialog();
      return;
    }
    const trimmed = edit.prompt.trim();
    return editToNewNode(node, {
      configuration,
      prompt: t('canvas.projectPage.maskPrompt', { prompt: trimmed }),
      title: titleOf(trimmed, t('canvas.projectPage.maskResult')),
      size: { width: node.width, height: node.height },
      mask: { id: `${node.id}-mask`, name: 'mask.png', type: 'image/png', dataUrl: edit.maskDataUrl },
      failureKey: 'canvas.projectPage.maskFailed',
      announce: true,
    });
  }

  async function angleEditToNewNode(node: CanvasNode, settings: CameraAngleSettings): Promise<void> {
    if (!str(node.metadata.content)) return;
    const configuration = { ...resolveNodeConfig(host.getConfig(), node, 'image'), count: '1' };
    if (!host.isAiConfigReady(configuration, configuration.model)) {
      host.openConfigDialog();
      return;
    }
    return editToNewNode(node, {
      configuration,
      prompt: cameraAnglePrompt(settings),
      title: describeCameraAngle(settings),
      size: nodeKindSizes.image,
      failureKey: 'canvas.projectPage.generationFailed',
      announce: false,
    });
  }

  /** Aborts everything, for when the page goes away. */
  function abortAll(): void {
    for (const run of runs.values()) run.controller.abort();
    runs.clear();
  }

  return {
    runs: runs as ReadonlyMap<string, GenerationRun>,
    registerGenerationRun,
    releaseGenerationRun,
    stopNodeRuns,
    confirmStopNodeRuns,
    generateFromNode,
    retryNodeGeneration,
    retryNodeFromView,
    retryBatchImage: (node: CanvasNode, imageId: string) => retryNodeGeneration(node, imageId),
    maskEditToNewNode,
    angleEditToNewNode,
    abortAll,
  };
}

export type GenerationRuns = ReturnType<typeof createGenerationRuns>;
