// The run registry: one controller per target node, stopping a node's runs (with or without
// asking first), and the marker of the node shown as running.
import { t } from '../../app/i18n';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { itemsOf, withoutError } from './nodeWrites';
import type { BatchImage, BatchText, GenerationHost, GenerationRun } from './runTypes';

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

const without = (ids: ReadonlySet<string>, gone: (id: string) => boolean): ReadonlySet<string> =>
  [...ids].some(gone) ? new Set([...ids].filter((id) => !gone(id))) : ids;

export function createRunRegistry(host: GenerationHost) {
  const runs = new Map<string, GenerationRun>();
  /** Each node's marker is its own: a run ending elsewhere leaves it be. */
  const markRunning = (nodeId: string) => host.setRunningNodeIds((ids) => (ids.has(nodeId) ? ids : new Set(ids).add(nodeId)));
  const clearRunning = (nodeId: string) => host.setRunningNodeIds((ids) => without(ids, (id) => id === nodeId));
  /** Statuses of run sources before their first run marked them, until their last run ends. */
  const heldStatuses = new Map<string, Pick<NodeMetadata, 'status' | 'errorDetails'>>();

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
    clearRunning(nodeId);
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

  /** Whether a live run serves the node, as its target, origin or running node. */
  function hasLiveRun(nodeId: string): boolean {
    for (const run of runs.values()) if (run.targetNodeId === nodeId || run.originNodeId === nodeId || run.runningNodeId === nodeId) return true;
    return false;
  }

  /**
   * Ends the run of a running node: its entry goes and the node's marker clears. A cancelled run
   * clears it only when no other run runs there (a newer run owns it).
   */
  const finishRun = (runningNodeId: string, controller: AbortController) => {
    releaseGenerationRun(runningNodeId, controller);
    if (!controller.signal.aborted || ![...runs.values()].some((r) => r.runningNodeId === runningNodeId)) clearRunning(runningNodeId);
  };

  /** Keeps the status a source had before runs marked it; a later run keeps the first one. */
  function holdSourceStatus(nodeId: string, m: NodeMetadata): void {
    if (!heldStatuses.has(nodeId)) heldStatuses.set(nodeId, { status: m.status, errorDetails: m.errorDetails });
  }

  /** The held status, once no run serves the node any more. */
  function releaseSourceStatus(nodeId: string): Pick<NodeMetadata, 'status' | 'errorDetails'> | undefined {
    if (hasLiveRun(nodeId)) return undefined;
    const held = heldStatuses.get(nodeId);
    heldStatuses.delete(nodeId);
    return held;
  }

  /** The marker forgets removed nodes (all of them when the canvas is cleared). */
  function forgetRunningNode(removed?: ReadonlySet<string>): void {
    host.setRunningNodeIds((ids) => without(ids, (id) => !removed || removed.has(id)));
  }

  /** Aborts everything, for when the page goes away. */
  function abortAll(): void {
    for (const run of runs.values()) run.controller.abort();
    runs.clear();
  }

  return { runs, markRunning, registerGenerationRun, releaseGenerationRun, stopNodeRuns, confirmStopNodeRuns, finishRun, hasLiveRun, holdSourceStatus, releaseSourceStatus, forgetRunningNode, abortAll };
}

export type RunRegistry = ReturnType<typeof createRunRegistry>;
