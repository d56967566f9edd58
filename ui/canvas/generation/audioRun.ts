// A speech run: one recording, into the node itself or a new audio node (see placeMediaTarget).
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import { audioMetadataFromStored } from '../../canvas-model/nodes';
import type { NodeMetadata } from '../../canvas-model/types';
import { withoutError } from './nodeWrites';
import { audioSettingsOf, titleOf } from './runRequests';
import type { RunContext, RunKit } from './runTypes';

export async function audioRun(kit: RunKit, ctx: RunContext): Promise<void> {
  const { clients } = kit;
  const { patchMeta, placeMediaTarget } = kit.write;
  const { releaseGenerationRun } = kit.registry;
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
