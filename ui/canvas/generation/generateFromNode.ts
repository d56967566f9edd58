// Starting a run from a node: the mode and settings it resolves to, its inputs, the checks before
// anything is sent, and the kind of run that takes it from there.
import { t } from '../../app/i18n';
import { mediaCapabilityOf } from '../../ai/modelRouting';
import type { ModelCapability } from '../../ai/types';
import type { NodeMetadata } from '../../canvas-model/types';
import { collectNodeInputs, type NodeInputs } from '../../canvas-model/nodeInputs';
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import { audioRun } from './audioRun';
import { imageRun } from './imageRun';
import { withoutError } from './nodeWrites';
import { isCancellation, resolveNodeConfig, type GenerationMode } from './runConfig';
import { fallbackText, h3Error, str } from './runRequests';
import type { RunContext, RunKit } from './runTypes';
import { textRun } from './textRun';
import { videoRun } from './videoRun';
import { writeBackRun } from './writeBackRun';

/** The source's status before the run, unless something else settled it meanwhile. */
function restoredStatus(m: NodeMetadata, before: Pick<NodeMetadata, 'status' | 'errorDetails'>): NodeMetadata {
  if (m.status !== 'loading' && m.status !== 'idle') return m;
  const next = withoutError(m);
  if (before.status === undefined) delete next.status;
  else next.status = before.status;
  if (before.errorDetails !== undefined) next.errorDetails = before.errorDetails;
  return next;
}

export async function generateFromNode(kit: RunKit, nodeId: string, requestedMode: GenerationMode, promptText: string): Promise<void> {
  const { host, clients } = kit;
  const { patchMeta, markNode, findNode } = kit.write;
  const { registerGenerationRun, finishRun } = kit.registry;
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
  if (builtinPanel?.writeBackToSelf && builtinPanel.mode === 'image' && mode === 'image') return writeBackRun(kit, start, promptText, configuration, builtinPanel.promptPrefix ?? '');

  kit.registry.markRunning(start.id);
  const controller = registerGenerationRun(start.id, start.id, start.id);
  const signal = controller.signal;
  let marked = false;
  // A text run from a video, audio or plug-in node writes into a new node and never settles the
  // source itself: it goes back to how it was when the run ends, fails or is stopped.
  const restoresSource = mode === 'text' && start.type !== 'config' && start.type !== 'text';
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
      if (restoresSource) kit.registry.holdSourceStatus(start.id, findNode(start.id)?.metadata ?? start.metadata);
      patchMeta(start.id, (m) => ({ ...withoutError(m), status: 'loading', ...(start.type !== 'config' ? { prompt: promptText } : {}) }));
    }
    // The branches place new nodes from the node as it is now, not as it was before the awaits.
    const node = findNode(start.id);
    if (!node) return;
    Object.assign(ctx, { node, mode, promptText, configuration, inputs, prompt: trimmed, controller });
    const run = ctx as RunContext;
    if (mode === 'image') await imageRun(kit, run);
    else if (mode === 'text') await textRun(kit, run);
    else if (mode === 'video') await videoRun(kit, run);
    else await audioRun(kit, run);
  } catch (error) {
    if (isCancellation(error, signal)) return;
    const message = fallbackText(error);
    host.showError(message);
    if (ctx.target) markNode(ctx.target, 'error', message);
    if (marked && ctx.target !== start.id && !restoresSource) markNode(start.id, 'error', message);
  } finally {
    finishRun(start.id, controller);
    // Released by whichever run from the source ends last, marked or not.
    const before = restoresSource ? kit.registry.releaseSourceStatus(start.id) : undefined;
    if (before) patchMeta(start.id, (m) => restoredStatus(m, before));
  }
}
