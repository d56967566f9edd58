// What a project record must hold for the project list and the canvas to show it. Archives and
// stored lists come from outside this build (hand-edited files, older builds, other writers),
// so each field the pages read is checked with the type they expect. Import refuses a project
// with any fault; the store's load keeps the repaired project.
import { randomId } from './ids';
import type { CanvasConnection, CanvasNode, CanvasProject, ChatSession } from './types';

type Loose = Record<string, unknown>;

export const isRecord = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isId = (value: unknown): value is string => typeof value === 'string' && value !== '';
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
/** Text the date formatter can show: an invalid time throws when the list formats it. */
export const isTime = (value: unknown): value is string => typeof value === 'string' && Number.isFinite(Date.parse(value));
const isPoint = (value: unknown) => isRecord(value) && isFiniteNumber(value.x) && isFiniteNumber(value.y);
const isViewport = (value: unknown) => isPoint(value) && isFiniteNumber((value as Loose).k) && ((value as Loose).k as number) > 0;
const backgroundModes: readonly unknown[] = ['lines', 'dots', 'blank'];

/** Where a repaired node with unusable geometry goes, and its size (the unknown kind's). */
const fallbackGeometry = { position: { x: 0, y: 0 }, width: 340, height: 240 };

export interface Review<T> {
  /** The value the pages can show: the same object when there is no fault, else repaired; null when nothing is left. */
  value: T | null;
  /** Each field dropped or repaired, by its path. An absent optional field is no fault. */
  faults: string[];
}

/** Keeps the record items of a list; `faults` names each dropped one. */
function recordItems(list: unknown[], path: string, faults: string[], keep: (item: Loose) => boolean = () => true): Loose[] {
  const kept = list.filter((item, i) => {
    const ok = isRecord(item) && keep(item);
    if (!ok) faults.push(`${path}[${i}]`);
    return ok;
  }) as Loose[];
  return kept;
}

/** A node needs an id, a type, finite geometry and a metadata record; batch lists hold records. */
export function reviewNode(value: unknown, path = 'node'): Review<CanvasNode> {
  if (!isRecord(value) || !isId(value.id) || !isId(value.type)) return { value: null, faults: [path] };
  const faults: string[] = [];
  const node: Loose = { ...value };
  if ('title' in value && !isText(value.title)) {
    node.title = '';
    faults.push(`${path}.title`);
  }
  if (!isPoint(value.position)) {
    node.position = { ...fallbackGeometry.position };
    faults.push(`${path}.position`);
  }
  for (const side of ['width', 'height'] as const) {
    const size = value[side];
    if (!isFiniteNumber(size) || size <= 0) {
      node[side] = fallbackGeometry[side];
      faults.push(`${path}.${side}`);
    }
  }
  if (!isRecord(value.metadata)) {
    node.metadata = {};
    faults.push(`${path}.metadata`);
  } else {
    let metadata: Loose | null = null;
    for (const batch of ['images', 'texts']) {
      const list = value.metadata[batch];
      if (!Array.isArray(list)) continue;
      const before = faults.length;
      const items = recordItems(list, `${path}.metadata.${batch}`, faults);
      if (faults.length > before) (metadata ??= { ...value.metadata })[batch] = items;
    }
    if (metadata) node.metadata = metadata;
  }
  return { value: faults.length ? (node as unknown as CanvasNode) : (value as unknown as CanvasNode), faults };
}

const isConnection = (c: Loose) => isId(c.id) && isId(c.fromNodeId) && isId(c.toNodeId);

/** Sessions are records; their `messages` and each message's `references` are lists of records. */
function reviewChatSessions(list: unknown[], faults: string[]): ChatSession[] {
  const before = faults.length;
  const sessions = recordItems(list, 'chatSessions', faults).map((session, s) => {
    const messages = session.messages;
    if (messages === undefined) return session;
    if (!Array.isArray(messages)) {
      faults.push(`chatSessions[${s}].messages`);
      return { ...session, messages: [] };
    }
    const start = faults.length;
    const kept = recordItems(messages, `chatSessions[${s}].messages`, faults).map((message, m) => {
      const refs = message.references;
      if (refs === undefined) return message;
      if (!Array.isArray(refs)) {
        faults.push(`chatSessions[${s}].messages[${m}].references`);
        return { ...message, references: [] };
      }
      const at = faults.length;
      const references = recordItems(refs, `chatSessions[${s}].messages[${m}].references`, faults);
      return faults.length > at ? { ...message, references } : message;
    });
    return faults.length > start ? { ...session, messages: kept } : session;
  });
  return (faults.length > before ? sessions : list) as ChatSession[];
}

/**
 * Checks every field of a project that the pages read. Unusable optional fields are left out
 * (the reader's default applies), unusable list items dropped, unusable node geometry and
 * metadata replaced; `nodes` and `connections` must be lists (else they become empty).
 * The project's own `id` is not examined: import gives a new one, the store's load checks it.
 */
export function reviewProject(value: unknown): Review<Partial<CanvasProject>> {
  if (!isRecord(value)) return { value: null, faults: ['project'] };
  const faults: string[] = [];
  const project: Loose = { ...value };
  const leaveOut = (field: string, ok: (v: unknown) => boolean) => {
    if (field in value && value[field] !== undefined && !ok(value[field])) {
      delete project[field];
      faults.push(field);
    }
  };
  leaveOut('title', isText);
  leaveOut('createdAt', isTime);
  leaveOut('updatedAt', isTime);
  leaveOut('activeChatId', (v) => v === null || isText(v));
  leaveOut('backgroundMode', (v) => backgroundModes.includes(v));
  leaveOut('showImageInfo', (v) => typeof v === 'boolean');
  leaveOut('viewport', isViewport);
  leaveOut('chatSessions', Array.isArray);

  if (!Array.isArray(value.nodes)) {
    project.nodes = [];
    faults.push('nodes');
  } else {
    const before = faults.length;
    const nodes = value.nodes.flatMap((item, i) => {
      const review = reviewNode(item, `nodes[${i}]`);
      faults.push(...review.faults);
      return review.value ? [review.value] : [];
    });
    if (faults.length > before) project.nodes = nodes;
  }
  if (!Array.isArray(value.connections)) {
    project.connections = [];
    faults.push('connections');
  } else {
    const before = faults.length;
    const connections = recordItems(value.connections, 'connections', faults, isConnection);
    if (faults.length > before) project.connections = connections as unknown as CanvasConnection[];
  }
  if (Array.isArray(project.chatSessions)) {
    const before = faults.length;
    const sessions = reviewChatSessions(project.chatSessions, faults);
    if (faults.length > before) project.chatSessions = sessions;
  }
  return { value: faults.length ? (project as Partial<CanvasProject>) : (value as Partial<CanvasProject>), faults };
}

export interface StoredListRepair {
  projects: CanvasProject[];
  /** Each project dropped or repaired, with what was wrong, for the console. */
  faults: Array<{ index: number; faults: string[] }>;
}

/**
 * The store's load: every project the pages can show, repaired where needed; a project that is
 * not a record is dropped. A missing or repeated id gets a new one; a missing title or time gets
 * the defaults. The very list given comes back when nothing needed repair, so a clean load
 * writes nothing.
 */
export function repairStoredProjects(list: readonly unknown[], untitled: string, now = new Date().toISOString()): StoredListRepair {
  const faults: StoredListRepair['faults'] = [];
  const seen = new Set<string>();
  const projects: CanvasProject[] = [];
  list.forEach((item, index) => {
    const review = reviewProject(item);
    const found = [...review.faults];
    if (!review.value) {
      faults.push({ index, faults: found });
      return;
    }
    const fixed: Loose = review.value as Loose;
    const patch: Loose = {};
    if (!isId(fixed.id) || seen.has(fixed.id)) {
      patch.id = randomId();
      found.push('id');
    }
    if (!isText(fixed.title)) {
      patch.title = untitled;
      found.push('title');
    }
    if (!isTime(fixed.updatedAt)) {
      patch.updatedAt = isTime(fixed.createdAt) ? fixed.createdAt : now;
      found.push('updatedAt');
    }
    if (!isTime(fixed.createdAt)) {
      patch.createdAt = (patch.updatedAt as string | undefined) ?? fixed.updatedAt;
      found.push('createdAt');
    }
    const project = (found.length ? { ...fixed, ...patch } : item) as CanvasProject;
    seen.add(project.id);
    if (found.length) faults.push({ index, faults: [...new Set(found)] });
    projects.push(project);
  });
  return { projects: faults.length ? projects : (list as CanvasProject[]), faults };
}
