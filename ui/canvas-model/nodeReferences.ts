import { t } from '../app/i18n';
import { imageReferenceLabel } from './nodes';
import { builtinNodeResource, getNodeTypeDefinition } from './nodeRegistry';
import type { CanvasConnection, CanvasNode, NodeResource, ResourceKind } from './types';

export interface NodeReference {
  id: string;
  nodeId: string;
  kind: ResourceKind;
  label: string;
  title: string;
  previewUrl?: string;
  text?: string;
  active: boolean;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A plug-in type's resource of the node; a faulty plug-in gives none. */
export function pluginResource(node: CanvasNode): NodeResource | undefined {
  const resource = getNodeTypeDefinition(node.type)?.resource;
  if (!resource) return undefined;
  try {
    return resource(node) ?? undefined;
  } catch {
    // A faulty plug-in must not break reference lists or runs of the whole canvas.
    return undefined;
  }
}

function resourceOf(node: CanvasNode): NodeResource | undefined {
  return builtinNodeResource(node) ?? pluginResource(node);
}

export { builtinNodeResource };

export function resourceKindOf(node: CanvasNode): ResourceKind | undefined {
  return resourceOf(node)?.kind;
}

export function hasResource(node: CanvasNode): boolean {
  return resourceKindOf(node) !== undefined;
}

export function referenceText(node: CanvasNode): string | undefined {
  if (node.type === 'text') return text(node.metadata.content) || text(node.metadata.prompt) || undefined;
  const resource = resourceOf(node);
  return resource?.kind === 'text' ? resource.text : undefined;
}

export function getGroupMembers(groupId: string, nodes: readonly CanvasNode[]): CanvasNode[] {
  return nodes.filter((n) => n.metadata.groupId === groupId && hasResource(n));
}

export function isNonEmptyGroup(node: CanvasNode, nodes: readonly CanvasNode[]): boolean {
  return node.type === 'group' && getGroupMembers(node.id, nodes).length > 0;
}

export function isReferenceable(node: CanvasNode, nodes: readonly CanvasNode[]): boolean {
  return hasResource(node) || isNonEmptyGroup(node, nodes);
}

export function expandGroupMembers(list: readonly CanvasNode[], nodes: readonly CanvasNode[]): CanvasNode[] {
  const seen = new Set<string>();
  const out: CanvasNode[] = [];
  for (const node of list) {
    for (const item of node.type === 'group' ? getGroupMembers(node.id, nodes) : [node]) {
      if (seen.has(item.id)) continue;
      seen.add(item.id);
      out.push(item);
    }
  }
  return out;
}

// One id index per node list: the canvas asks for the references of every shown node against
// the same list, and building the index is the costly part on large canvases.
const indexes = new WeakMap<readonly CanvasNode[], ReadonlyMap<string, CanvasNode>>();
function indexOf(nodes: readonly CanvasNode[]): ReadonlyMap<string, CanvasNode> {
  let byId = indexes.get(nodes);
  if (!byId) {
    byId = new Map(nodes.map((n) => [n.id, n]));
    indexes.set(nodes, byId);
  }
  return byId;
}

// Likewise each node's connections in and out, in list order: without them every shown node
// walks every connection.
interface ConnectionEnds {
  into: ReadonlyMap<string, readonly CanvasConnection[]>;
  outOf: ReadonlyMap<string, readonly CanvasConnection[]>;
}
const connectionIndexes = new WeakMap<readonly CanvasConnection[], ConnectionEnds>();
const none: readonly CanvasConnection[] = [];
function endsOf(connections: readonly CanvasConnection[]): ConnectionEnds {
  let ends = connectionIndexes.get(connections);
  if (!ends) {
    const into = new Map<string, CanvasConnection[]>();
    const outOf = new Map<string, CanvasConnection[]>();
    for (const c of connections) {
      (into.get(c.toNodeId) ?? into.set(c.toNodeId, []).get(c.toNodeId)!).push(c);
      (outOf.get(c.fromNodeId) ?? outOf.set(c.fromNodeId, []).get(c.fromNodeId)!).push(c);
    }
    ends = { into, outOf };
    connectionIndexes.set(connections, ends);
  }
  return ends;
}

export function getDirectInputs(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const byId = indexOf(nodes);
  const out: CanvasNode[] = [];
  for (const c of endsOf(connections).into.get(nodeId) ?? none) {
    const source = byId.get(c.fromNodeId);
    if (source && isReferenceable(source, nodes)) out.push(source);
  }
  return out;
}

export function getSiblingInputs(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const byId = indexOf(nodes);
  const feed = (endsOf(connections).outOf.get(nodeId) ?? none).find((c) => byId.get(c.toNodeId)?.type === 'config');
  if (!feed) return [];
  return getDirectInputs(feed.toNodeId, nodes, connections).filter((n) => n.id !== nodeId);
}

export function getInputNodes(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const siblings = getSiblingInputs(nodeId, nodes, connections);
  return siblings.length > 0 ? siblings : getDirectInputs(nodeId, nodes, connections);
}

export function referenceSourceNodes(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const siblings = expandGroupMembers(getSiblingInputs(nodeId, nodes, connections), nodes);
  if (siblings.length > 0) return siblings;
  const direct = expandGroupMembers(getDirectInputs(nodeId, nodes, connections), nodes);
  if (direct.length > 0) return direct;
  const self = indexOf(nodes).get(nodeId);
  return self && hasResource(self) ? [self] : [];
}

export function numberedReferenceLabel(kind: ResourceKind, n: number): string {
  switch (kind) {
    case 'image':
      return imageReferenceLabel(n);
    case 'video':
      return `${t('canvas.configNode.videoReferences')} ${n + 1}`;
    case 'audio':
      return `${t('canvas.configNode.audioReferences')} ${n + 1}`;
    case 'text':
      return t('canvas.composer.resources.text', { index: n + 1 });
  }
}

export function collectNodeReferences(
  node: CanvasNode,
  nodes: readonly CanvasNode[],
  connections: readonly CanvasConnection[],
): NodeReference[] {
  const counts: Record<ResourceKind, number> = { image: 0, video: 0, audio: 0, text: 0 };
  const out: NodeReference[] = [];
  for (const source of referenceSourceNodes(node.id, nodes, connections)) {
    const kind = resourceKindOf(source);
    if (!kind) continue;
    const label = numberedReferenceLabel(kind, counts[kind]);
    counts[kind] += 1;
    const resource = resourceOf(source);
    out.push({
      id: source.id,
      nodeId: source.id,
      kind,
      label,
      title: source.title || label,
      previewUrl: text(source.metadata.content) || resource?.url,
      text: kind === 'text' ? referenceText(source) : undefined,
      active: true,
    });
  }
  return out;
}
