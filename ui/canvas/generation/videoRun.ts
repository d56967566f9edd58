// A video run: one clip, into the node itself or a new video node (see placeMediaTarget).
import { fitAspectInBox, fitWithin } from '../../canvas-model/geometry';
import { videoMetadataFromStored } from '../../canvas-model/nodes';
import type { NodeMetadata } from '../../canvas-model/types';
import { referenceKeysOf } from '../../canvas-model/nodeInputs';
import { centredResize, withoutError } from './nodeWrites';
import { str, titleOf, videoFields, videoRequestOptions } from './runRequests';
import type { RunContext, RunKit } from './runTypes';

export async function videoRun(kit: RunKit, ctx: RunContext): Promise<void> {
  const { clients } = kit;
  const { patchNode, placeMediaTarget } = kit.write;
  const { releaseGenerationRun } = kit.registry;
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
