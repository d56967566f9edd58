// Generation runs on canvas nodes: the registry binds one kind of run per module (image, text,
// video, audio, plug-in write-back, retries, editor runs) to the page through one kit, so every
// run shares the same controllers and the same write-back helpers.
import type { CanvasNode } from '../../canvas-model/types';
import { angleEditToNewNode, maskEditToNewNode } from './editRuns';
import { generateFromNode } from './generateFromNode';
import { createNodeWrites } from './nodeWrites';
import { retryNodeFromView, retryNodeGeneration } from './retryRun';
import type { CameraAngleSettings, GenerationMode } from './runConfig';
import { createRunRegistry } from './runRegistry';
import type { GenerationClients, GenerationHost, GenerationRun, MaskEdit, RunKit } from './runTypes';

export function createGenerationRuns(host: GenerationHost, clients: GenerationClients) {
  const registry = createRunRegistry(host);
  const kit: RunKit = { host, clients, registry, write: createNodeWrites(host, registry.registerGenerationRun) };
  return {
    runs: registry.runs as ReadonlyMap<string, GenerationRun>,
    registerGenerationRun: registry.registerGenerationRun,
    releaseGenerationRun: registry.releaseGenerationRun,
    stopNodeRuns: registry.stopNodeRuns,
    confirmStopNodeRuns: registry.confirmStopNodeRuns,
    generateFromNode: (nodeId: string, requestedMode: GenerationMode, promptText: string) => generateFromNode(kit, nodeId, requestedMode, promptText),
    retryNodeGeneration: (node: CanvasNode, imageId?: string) => retryNodeGeneration(kit, node, imageId),
    retryNodeFromView: (node: CanvasNode) => retryNodeFromView(kit, node),
    retryBatchImage: (node: CanvasNode, imageId: string) => retryNodeGeneration(kit, node, imageId),
    maskEditToNewNode: (node: CanvasNode, edit: MaskEdit) => maskEditToNewNode(kit, node, edit),
    angleEditToNewNode: (node: CanvasNode, settings: CameraAngleSettings) => angleEditToNewNode(kit, node, settings),
    hasLiveRun: registry.hasLiveRun,
    forgetRunningNode: registry.forgetRunningNode,
    abortAll: registry.abortAll,
  };
}

export type GenerationRuns = ReturnType<typeof createGenerationRuns>;
