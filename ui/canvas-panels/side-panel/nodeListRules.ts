// What the node list shows: which nodes pass the filter and search, how groups carry their
// members, and the texts of a row. Plain functions, so the list's rules are tested as tables.
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { CanvasNode, NodeStatus } from '../../canvas-model/types';

export const nodeListFilters = ['all', 'image', 'video', 'text', 'audio', 'config', 'group'] as const;
export type NodeListFilter = (typeof nodeListFilters)[number];

export const nodeStatusColors: Record<NodeStatus, string> = {
  success: '#22c55e',
  loading: '#f59e0b',
  error: '#ef4444',
  idle: 'transparent',
};

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export const normalizeSearch = (search: string) => search.trim().toLowerCase();

/** `needle` is already trimmed and lower-cased. */
export function nodePasses(node: CanvasNode, filter: NodeListFilter, needle: string): boolean {
  if (filter !== 'all' && node.type !== filter) return false;
  if (!needle) return true;
  return [node.title, text(node.metadata.content), text(node.metadata.prompt)].join(' ').toLowerCase().includes(needle);
}

export interface NodeListRow {
  node: CanvasNode;
  /** A member shown under its group. */
  member: boolean;
  /** A group row with passing members: it has a chevron. */
  hasMembers: boolean;
}

export interface NodeList {
  rows: NodeListRow[];
  /** Every node that passes, members included, in canvas order. */
  passing: CanvasNode[];
}

/**
 * Rows in canvas order. A node in an existing group is listed only under it; a group is a row
 * when it or one of its members passes, and its passing members follow unless it is collapsed.
 */
export function buildNodeList(nodes: readonly CanvasNode[], filter: NodeListFilter, search: string, collapsed: ReadonlySet<string>): NodeList {
  const needle = normalizeSearch(search);
  const groups = new Set(nodes.filter((n) => n.type === 'group').map((n) => n.id));
  const members = new Map<string, CanvasNode[]>();
  const passing: CanvasNode[] = [];
  const passes = new Set<string>();
  for (const node of nodes) {
    if (!nodePasses(node, filter, needle)) continue;
    passing.push(node);
    passes.add(node.id);
    const groupId = text(node.metadata.groupId);
    if (groupId && groups.has(groupId) && groupId !== node.id) {
      const list = members.get(groupId);
      if (list) list.push(node);
      else members.set(groupId, [node]);
    }
  }
  const rows: NodeListRow[] = [];
  for (const node of nodes) {
    const groupId = text(node.metadata.groupId);
    if (groupId && groups.has(groupId) && groupId !== node.id) continue;
    const shownMembers = node.type === 'group' ? (members.get(node.id) ?? []) : [];
    if (!passes.has(node.id) && shownMembers.length === 0) continue;
    rows.push({ node, member: false, hasMembers: shownMembers.length > 0 });
    if (!collapsed.has(node.id)) for (const m of shownMembers) rows.push({ node: m, member: true, hasMembers: false });
  }
  return { rows, passing };
}

/** The registered title of a node's type, if it has one. */
const typeTitle = (type: string) => getNodeTypeDefinition(type)?.title || '';

export function nodeListTitle(node: CanvasNode, untitled: string): string {
  return node.title || typeTitle(node.type) || untitled;
}

/** A text node's content, else its prompt; other nodes their type's title, else the type. */
export function nodeListSubtitle(node: CanvasNode): string {
  if (node.type === 'text') return text(node.metadata.content) || text(node.metadata.prompt);
  return typeTitle(node.type) || node.type;
}

/** The picture a row shows: an image node's content, if any. */
export const nodeListImage = (node: CanvasNode) => (node.type === 'image' ? text(node.metadata.content) : '');

/** The ticked nodes, in canvas order, whether or not the filter shows them. */
export const tickedNodes = (nodes: readonly CanvasNode[], ticked: ReadonlySet<string>) => nodes.filter((n) => ticked.has(n.id));

export const allPassingTicked = (passing: readonly CanvasNode[], ticked: ReadonlySet<string>) => passing.length > 0 && passing.every((n) => ticked.has(n.id));

/**
 * "Select all" adds every passing node to the ticks, keeping those the search hides; once each
 * passing node is ticked it clears all ticks.
 */
export function toggleAllTicks(passing: readonly CanvasNode[], ticked: ReadonlySet<string>): Set<string> {
  if (allPassingTicked(passing, ticked)) return new Set();
  return new Set([...ticked, ...passing.map((n) => n.id)]);
}
