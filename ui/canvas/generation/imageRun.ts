// An image run: a batch of one request a picture, into the node itself when it is an empty image
// node, otherwise into a new image node beside it; the first picture to arrive sizes the node.
import { t } from '../../app/i18n';
import { fitWithin } from '../../canvas-model/geometry';
import { randomId } from '../../canvas-model/ids';
import { imageReferenceOf } from '../../canvas-model/nodeInputs';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { storedImageMetadata } from '../projectOpening';
import { batchImageOf, centredResize, itemsOf, placeholderImage, withoutError } from './nodeWrites';
import { clampImageCount, isCancellation } from './runConfig';
import { buildGenerationRecord, fallbackText, firstImage, requestImage, str, titleOf, uniqueById } from './runRequests';
import type { BatchImage, RunContext, RunKit } from './runTypes';

export async function imageRun(kit: RunKit, ctx: RunContext): Promise<void> {
  const { host, clients } = kit;
  const { patchNode, patchItem, markNode, appendTarget } = kit.write;
  const { registerGenerationRun, releaseGenerationRun } = kit.registry;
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
        const stored = await firstImage(clients, await requestImage(clients, slotConfig, prompt, references, signal), signal);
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
