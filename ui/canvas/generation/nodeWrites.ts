// Write-back shared by every kind of run. Every write after an await is a functional update of
// the node list that touches only the run's own nodes by id, so moves, edits and other runs made
// meanwhile survive and a node deleted meanwhile stays deleted.
import { randomId } from '../../canvas-model/ids';
import { placeNodeClear, rightward } from '../../canvas-model/placement';
import type { CanvasNode, NodeMetadata, StoredMedia } from '../../canvas-model/types';
import { str } from './runRequests';
import type { BatchImage, BatchText, GenerationHost, RunContext } from './runTypes';

export function centredResize(node: CanvasNode, size: { width: number; height: number }): CanvasNode {
  const cx = node.position.x + node.width / 2;
  const cy = node.position.y + node.height / 2;
  return { ...node, width: size.width, height: size.height, position: { x: cx - size.width / 2, y: cy - size.height / 2 } };
}

export const withoutError = (m: NodeMetadata): NodeMetadata => {
  const { errorDetails: _dropped, ...rest } = m;
  return rest;
};

export function itemsOf<T>(v: unknown): T[] | undefined {
  return Array.isArray(v) ? (v as T[]) : undefined;
}

export function placeholderImage(): BatchImage {
  return { id: randomId(), status: 'loading', content: '', naturalWidth: 0, naturalHeight: 0, bytes: 0, mimeType: '' };
}

export function batchImageOf(id: string, stored: StoredMedia): BatchImage {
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

/** Metadata replaced "exactly" still keeps the node's group. */
export const exactly = (node: CanvasNode, metadata: NodeMetadata): NodeMetadata => (node.metadata.groupId ? { ...metadata, groupId: node.metadata.groupId } : metadata);

/**
 * The page's node list written through the host: only the named node, and only while it exists.
 * `register` is the registry's, so a placed target runs under the run's controller.
 */
export function createNodeWrites(host: GenerationHost, register: (targetNodeId: string, originNodeId: string, runningNodeId: string, controller: AbortController) => AbortController) {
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
    host.setNodes((prev) => [...prev, placeNodeClear(target, prev, rightward)]);
    host.setConnections((prev) => [...prev, { id: randomId(), fromNodeId: source.id, toNodeId: target.id }]);
  };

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
    register(targetId, node.id, node.id, ctx.controller);
    return targetId;
  }

  return { patchNode, patchMeta, patchItem, markNode, findNode, appendTarget, placeMediaTarget };
}

export type NodeWrites = ReturnType<typeof createNodeWrites>;
