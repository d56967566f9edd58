// A text run: a batch of streamed answers, into the node itself when it is an empty text node,
// otherwise into a new text node beside it; the primary answer is the node's content.
import { t } from '../../app/i18n';
import { randomId } from '../../canvas-model/ids';
import { buildUserMessages } from '../../canvas-model/nodeInputs';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import type { NodeMetadata } from '../../canvas-model/types';
import { exactly, itemsOf, withoutError } from './nodeWrites';
import { clampImageCount, isCancellation } from './runConfig';
import { fallbackText, str, titleOf } from './runRequests';
import type { BatchText, RunContext, RunKit } from './runTypes';

export async function textRun(kit: RunKit, ctx: RunContext): Promise<void> {
  const { host, clients } = kit;
  const { patchNode, patchMeta, patchItem, markNode, appendTarget } = kit.write;
  const { registerGenerationRun, releaseGenerationRun } = kit.registry;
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
