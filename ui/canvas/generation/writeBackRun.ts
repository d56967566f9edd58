// Plug-in node types that write one picture back into themselves instead of a new node.
import type { AiConfig } from '../../ai/types';
import { collectNodeInputs } from '../../canvas-model/nodeInputs';
import { imageMetadataFromStored } from '../../canvas-model/nodes';
import type { CanvasNode } from '../../canvas-model/types';
import { withoutError } from './nodeWrites';
import { isCancellation } from './runConfig';
import { fallbackText, firstImage, requestImage } from './runRequests';
import type { RunKit } from './runTypes';

export async function writeBackRun(kit: RunKit, node: CanvasNode, promptText: string, configuration: AiConfig, promptPrefix: string): Promise<void> {
  const { host, clients } = kit;
  const { patchMeta, markNode } = kit.write;
  const { registerGenerationRun, finishRun } = kit.registry;
  const text = promptText.trim();
  if (!text) return;
  kit.registry.markRunning(node.id);
  const controller = registerGenerationRun(node.id, node.id, node.id);
  const signal = controller.signal;
  patchMeta(node.id, (m) => ({ ...withoutError(m), prompt: text, status: 'loading' }));
  try {
    const inputs = await clients.inlineReferenceImages(collectNodeInputs(node.id, host.getNodes(), host.getConnections(), promptPrefix + text), { signal });
    const one = { ...configuration, count: '1' };
    const stored = await firstImage(clients, await requestImage(clients, one, inputs.prompt, inputs.referenceImages, signal), signal);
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
