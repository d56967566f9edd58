// The canvas operation language: a list of plain records applied in order to a canvas state.
// Pure; malformed entries are skipped one by one and the result always keeps the document's
// rules (unique ids, connections between existing nodes, a usable view).
import { randomId } from '../canvas-model/ids';
import { getRegisteredNodeDefaults, hasNodeType } from '../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode, NodeDefaults, NodeMetadata, Point, ViewTransform } from '../canvas-model/types';
import { copyOperations } from './plainOps';

export interface AgentCanvasState {
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  selectedNodeIds: string[];
  viewport: ViewTransform;
  projectId?: string;
  title?: string;
}

export type AgentOpType = 'add_node' | 'update_node' | 'delete_node' | 'delete_connections' | 'connect_nodes' | 'set_viewport' | 'select_nodes' | 'run_generation';

export interface AgentOp {
  type: AgentOpType | string;
  [field: string]: unknown;
}

type Entry = Record<string, unknown>;

const isRecord = (v: unknown): v is Entry => v !== null && typeof v === 'object' && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const positive = (v: unknown): v is number => finite(v) && v > 0;
const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
const idList = (v: unknown): string[] | undefined => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : undefined);
const pointOf = (v: unknown): Point | undefined => (isRecord(v) && finite(v.x) && finite(v.y) ? { x: v.x, y: v.y } : undefined);

/** The view an operation may set: finite numbers and a positive zoom, or none. */
export function usableViewport(v: unknown): ViewTransform | undefined {
  return isRecord(v) && finite(v.x) && finite(v.y) && positive(v.k) ? { x: v.x, y: v.y, k: v.k } : undefined;
}

/** The fields of a patch that keep a node a node: never its id, and each field of its own kind. */
function nodePatch(patch: Entry): Partial<CanvasNode> {
  const out: Partial<CanvasNode> = {};
  if (text(patch.type)) out.type = patch.type;
  if (typeof patch.title === 'string') out.title = patch.title;
  const position = pointOf(patch.position);
  if (position) out.position = position;
  if (positive(patch.width)) out.width = patch.width;
  if (positive(patch.height)) out.height = patch.height;
  return out;
}

class Working {
  nodes: Map<string, CanvasNode>;
  connections: Map<string, CanvasConnection>;
  pairs: Set<string>;
  selection: string[];
  viewport: ViewTransform;
  // One look-up per type and batch: a default title is a translation, costly a thousand times over.
  private defaults = new Map<string, NodeDefaults>();

  constructor(state: AgentCanvasState) {
    this.nodes = new Map(state.nodes.map((n) => [n.id, n]));
    this.connections = new Map(state.connections.map((c) => [c.id, c]));
    this.pairs = new Set(state.connections.map((c) => pairKey(c.fromNodeId, c.toNodeId)));
    this.selection = [...state.selectedNodeIds];
    this.viewport = state.viewport;
  }

  /** The registered defaults of a type; their metadata is copied into each node by the caller. */
  defaultsOf(type: string): NodeDefaults {
    let d = this.defaults.get(type);
    if (!d) {
      d = getRegisteredNodeDefaults(type);
      this.defaults.set(type, d);
    }
    return d;
  }

  freshNodeId(wanted: string): string {
    let id = wanted;
    while (this.nodes.has(id)) id = `${wanted}-${randomId()}`;
    return id;
  }

  freshConnectionId(wanted: unknown): string {
    if (text(wanted) && !this.connections.has(wanted)) return wanted;
    let id = randomId();
    while (this.connections.has(id)) id = randomId();
    return id;
  }

  removeConnection(c: CanvasConnection) {
    this.connections.delete(c.id);
    this.pairs.delete(pairKey(c.fromNodeId, c.toNodeId));
  }
}

const pairKey = (from: string, to: string) => `${from}\u0000${to}`;

function addNode(w: Working, op: Entry, i: number, now: number) {
  const type = text(op.nodeType) && hasNodeType(op.nodeType) ? op.nodeType : 'text';
  const defaults = w.defaultsOf(type);
  // An id in use would make two nodes one: the node takes a fresh one instead.
  const id = w.freshNodeId(text(op.id) ? op.id : [type, now, i].join('-'));
  const position = pointOf(op.position) ?? { x: finite(op.x) ? op.x : i * 36, y: finite(op.y) ? op.y : i * 36 };
  const metadata: NodeMetadata = { ...defaults.metadata, ...(isRecord(op.metadata) ? op.metadata : {}) };
  const node: CanvasNode = {
    id,
    type,
    title: text(op.title) ? op.title : defaults.title,
    position,
    width: positive(op.width) ? op.width : defaults.width,
    height: positive(op.height) ? op.height : defaults.height,
    metadata,
  };
  w.nodes.set(id, node);
  w.selection = [id];
}

function updateNode(w: Working, op: Entry) {
  if (!text(op.id)) return;
  const node = w.nodes.get(op.id);
  if (!node) return;
  const patch = isRecord(op.patch) ? op.patch : {};
  const metadata: NodeMetadata = { ...node.metadata, ...(isRecord(patch.metadata) ? patch.metadata : {}), ...(isRecord(op.metadata) ? op.metadata : {}) };
  w.nodes.set(node.id, { ...node, ...nodePatch(patch), id: node.id, metadata });
}

function deleteNodes(w: Working, op: Entry) {
  let ids: string[];
  const listed = idList(op.ids);
  if (listed) ids = listed;
  else if (text(op.id)) ids = [op.id];
  else if (text(op.nodeType)) ids = [...w.nodes.values()].filter((n) => n.type === op.nodeType).map((n) => n.id);
  else ids = [];
  const gone = new Set(ids.filter((id) => w.nodes.has(id)));
  if (gone.size === 0) return;
  // Group members keep their groupId, and no blob clean-up starts: undo brings the nodes back whole.
  for (const id of gone) w.nodes.delete(id);
  for (const c of [...w.connections.values()]) if (gone.has(c.fromNodeId) || gone.has(c.toNodeId)) w.removeConnection(c);
  w.selection = w.selection.filter((id) => !gone.has(id));
}

function deleteConnections(w: Working, op: Entry) {
  if (op.all === true) {
    w.connections.clear();
    w.pairs.clear();
    return;
  }
  const ids = idList(op.ids) ?? (text(op.id) ? [op.id] : []);
  for (const id of ids) {
    const c = w.connections.get(id);
    if (c) w.removeConnection(c);
  }
}

function connect(w: Working, op: Entry) {
  const { fromNodeId: from, toNodeId: to } = op;
  if (!text(from) || !text(to)) return;
  // The canvas's own rules: nothing to itself, nothing into a group.
  if (from === to) return;
  const target = w.nodes.get(to);
  if (!w.nodes.has(from) || !target || target.type === 'group') return;
  const key = pairKey(from, to);
  if (w.pairs.has(key)) return;
  const connection = { id: w.freshConnectionId(op.id), fromNodeId: from, toNodeId: to };
  w.connections.set(connection.id, connection);
  w.pairs.add(key);
}

function selectNodes(w: Working, op: Entry) {
  const ids = idList(op.ids) ?? [];
  w.selection = [...new Set(ids.filter((id) => w.nodes.has(id)))];
}

/** Applies the operations in order; the state passed in is left as it was. */
export function applyCanvasOps<S extends AgentCanvasState>(state: S, operations: unknown): S {
  return applyPlainOps(state, copyOperations(operations));
}

/** As `applyCanvasOps`, for entries already copied as plain data. */
export function applyPlainOps<S extends AgentCanvasState>(state: S, operations: readonly Entry[]): S {
  const w = new Working(state);
  const now = Date.now();
  operations.forEach((op, i) => {
    switch (op.type) {
      case 'add_node':
        return addNode(w, op, i, now);
      case 'update_node':
        return updateNode(w, op);
      case 'delete_node':
        return deleteNodes(w, op);
      case 'delete_connections':
        return deleteConnections(w, op);
      case 'connect_nodes':
        return connect(w, op);
      case 'set_viewport': {
        // A non-finite view or a zoom of 0 or less would break every later view calculation.
        const view = usableViewport(op.viewport);
        if (view) w.viewport = view;
        return;
      }
      case 'select_nodes':
        return selectNodes(w, op);
    }
  });
  return { ...state, nodes: [...w.nodes.values()], connections: [...w.connections.values()], selectedNodeIds: w.selection.filter((id) => w.nodes.has(id)), viewport: w.viewport };
}
