// The editors' runs: a masked repaint and a new camera angle, each into a new image node beside
// the picture edited.
import { t } from '../../app/i18n';
import type { ReferenceImage } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import { fitWithin } from '../../canvas-model/geometry';
import { randomId } from '../../canvas-model/ids';
import { imageReferenceOf } from '../../canvas-model/nodeInputs';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import { imageMetadataFromStored } from '../../canvas-model/nodes';
import type { CanvasNode } from '../../canvas-model/types';
import { withoutError } from './nodeWrites';
import { cameraAnglePrompt, describeCameraAngle, isCancellation, resolveNodeConfig, type CameraAngleSettings } from './runConfig';
import { buildGenerationRecord, fallbackText, firstImage, str, titleOf } from './runRequests';
import type { MaskEdit, RunKit } from './runTypes';

async function editToNewNode(
  kit: RunKit,
  node: CanvasNode,
  o: { configuration: AiConfig; prompt: string; title: string; size: { width: number; height: number }; mask?: ReferenceImage; failureKey: string; announce: boolean },
): Promise<void> {
  const { host, clients } = kit;
  const { patchNode, markNode, appendTarget } = kit.write;
  const { registerGenerationRun, finishRun } = kit.registry;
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
  kit.registry.markRunning(target.id);
  appendTarget(node, target);
  host.focusRunNode(target.id);
  const controller = registerGenerationRun(target.id, node.id, target.id);
  const signal = controller.signal;
  try {
    const media = await firstImage(clients, await clients.editImages(o.configuration, o.prompt, [reference], o.mask, { signal }), signal);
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

export async function maskEditToNewNode(kit: RunKit, node: CanvasNode, edit: MaskEdit): Promise<void> {
  const { host } = kit;
  if (!str(node.metadata.content)) return;
  const configuration = { ...resolveNodeConfig(host.getConfig(), node, 'image'), count: '1', size: str(node.metadata.size) || 'auto' };
  if (!host.isAiConfigReady(configuration, configuration.model)) {
    host.openConfigDialog();
    return;
  }
  const trimmed = edit.prompt.trim();
  return editToNewNode(kit, node, {
    configuration,
    prompt: t('canvas.projectPage.maskPrompt', { prompt: trimmed }),
    title: titleOf(trimmed, t('canvas.projectPage.maskResult')),
    size: { width: node.width, height: node.height },
    mask: { id: `${node.id}-mask`, name: 'mask.png', type: 'image/png', dataUrl: edit.maskDataUrl },
    failureKey: 'canvas.projectPage.maskFailed',
    announce: true,
  });
}

export async function angleEditToNewNode(kit: RunKit, node: CanvasNode, settings: CameraAngleSettings): Promise<void> {
  const { host } = kit;
  if (!str(node.metadata.content)) return;
  const configuration = { ...resolveNodeConfig(host.getConfig(), node, 'image'), count: '1' };
  if (!host.isAiConfigReady(configuration, configuration.model)) {
    host.openConfigDialog();
    return;
  }
  return editToNewNode(kit, node, {
    configuration,
    prompt: cameraAnglePrompt(settings),
    title: describeCameraAngle(settings),
    size: nodeKindSizes.image,
    failureKey: 'canvas.projectPage.generationFailed',
    announce: false,
  });
}
