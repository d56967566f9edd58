import fc from 'fast-check';
import { beforeAll, describe, expect, it } from 'vitest';

import { registerBuiltinNodeTypes } from '../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode } from '../canvas-model/types';
import { applyCanvasOps, type AgentCanvasState } from './canvasOps';
import { copyOperations, OperationsRefusedError } from './plainOps';

beforeAll(() => registerBuiltinNodeTypes());

const node = (id: string, type = 'text', metadata: CanvasNode['metadata'] = {}): CanvasNode => ({ id, type, title: id, position: { x: 0, y: 0 }, width: 100, height: 80, metadata });
const link = (id: string, fromNodeId: string, toNodeId: string): CanvasConnection => ({ id, fromNodeId, toNodeId });
const state = (nodes: CanvasNode[] = [], connections: CanvasConnection[] = [], selectedNodeIds: string[] = []): AgentCanvasState => ({
  nodes,
  connections,
  selectedNodeIds,
  viewport: { x: 0, y: 0, k: 1 },
  projectId: 'p',
  title: 'T',
});

const base = () => state([node('a'), node('b', 'image'), node('c', 'image', { groupId: 'g' }), node('g', 'group')], [link('ab', 'a', 'b'), link('bc', 'b', 'c')], ['a']);

describe('operations, case by case', () => {
  it('two add_node on an empty canvas stand 36 apart, ids end with their index, the second is selected', () => {
    const out = applyCanvasOps(state(), [{ type: 'add_node', nodeType: 'text' }, { type: 'add_node', nodeType: 'image' }]);
    expect(out.nodes.map((n) => n.position)).toEqual([{ x: 0, y: 0 }, { x: 36, y: 36 }]);
    expect(out.nodes[0].id).toMatch(/^text-\d+-0$/);
    expect(out.nodes[1].id).toMatch(/^image-\d+-1$/);
    expect(out.selectedNodeIds).toEqual([out.nodes[1].id]);
    expect(out.projectId).toBe('p');
  });

  type Case = [string, unknown[], (out: AgentCanvasState) => void];
  const cases: Case[] = [
    ['an unregistered type adds a text node', [{ type: 'add_node', nodeType: 'no-such' }], (o) => expect(o.nodes.at(-1)?.type).toBe('text')],
    ['x 0 counts as given', [{ type: 'add_node', x: 0, y: 5 }, { type: 'add_node', x: 0 }], (o) => expect(o.nodes.slice(-2).map((n) => n.position)).toEqual([{ x: 0, y: 5 }, { x: 0, y: 36 }])],
    ['zero size and empty title fall back to the defaults', [{ type: 'add_node', nodeType: 'image', width: 0, title: '' }], (o) => expect(o.nodes.at(-1)).toMatchObject({ width: 340, title: expect.any(String) })],
    ['an id in use gets a fresh one', [{ type: 'add_node', id: 'a' }], (o) => expect(new Set(o.nodes.map((n) => n.id)).size).toBe(5)],
    ['update_node never changes the id', [{ type: 'update_node', id: 'a', patch: { id: 'b', title: 'New' } }], (o) => expect(o.nodes.filter((n) => n.id === 'a')[0].title).toBe('New')],
    [
      'update_node merges metadata: old, then the patch, then the op',
      [{ type: 'update_node', id: 'c', patch: { metadata: { prompt: 'p', x: 1 } }, metadata: { x: 2 } }],
      (o) => expect(o.nodes.find((n) => n.id === 'c')?.metadata).toEqual({ groupId: 'g', prompt: 'p', x: 2 }),
    ],
    ['delete_node by type removes every image node and their connections', [{ type: 'delete_node', nodeType: 'image' }], (o) => expect([o.nodes.map((n) => n.id), o.connections]).toEqual([['a', 'g'], []])],
    ['deleting a group keeps its members’ groupId', [{ type: 'delete_node', id: 'g' }], (o) => expect(o.nodes.find((n) => n.id === 'c')?.metadata.groupId).toBe('g')],
    ['delete_connections all', [{ type: 'delete_connections', all: true }], (o) => expect(o.connections).toEqual([])],
    ['delete_connections by id', [{ type: 'delete_connections', ids: ['ab'] }], (o) => expect(o.connections.map((c) => c.id)).toEqual(['bc'])],
    ['connecting twice adds one connection', [{ type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'c' }, { type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'c' }], (o) => expect(o.connections).toHaveLength(3)],
    ['a connection that exists already is not added', [{ type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'b', id: 'dup' }], (o) => expect(o.connections).toHaveLength(2)],
    ['to a missing node none', [{ type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'zzz' }], (o) => expect(o.connections).toHaveLength(2)],
    ['to itself none', [{ type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'a' }], (o) => expect(o.connections).toHaveLength(2)],
    ['into a group none', [{ type: 'connect_nodes', fromNodeId: 'a', toNodeId: 'g' }], (o) => expect(o.connections).toHaveLength(2)],
    ['select_nodes keeps only existing ids, in order', [{ type: 'select_nodes', ids: ['c', 'nope', 'a'] }], (o) => expect(o.selectedNodeIds).toEqual(['c', 'a'])],
    ['set_viewport takes a usable view unclamped', [{ type: 'set_viewport', viewport: { x: -5, y: 9, k: 40 } }], (o) => expect(o.viewport).toEqual({ x: -5, y: 9, k: 40 })],
    ['set_viewport skips k 0', [{ type: 'set_viewport', viewport: { x: 1, y: 1, k: 0 } }], (o) => expect(o.viewport).toEqual({ x: 0, y: 0, k: 1 })],
    ['set_viewport skips NaN', [{ type: 'set_viewport', viewport: { x: NaN, y: 1, k: 1 } }], (o) => expect(o.viewport).toEqual({ x: 0, y: 0, k: 1 })],
    ['run_generation and unknown types change nothing', [{ type: 'run_generation', nodeId: 'a' }, { type: 'explode' }, {}], (o) => expect(o).toEqual(base())],
    ['a value that is not a list is an empty list', { type: 'add_node' } as unknown as unknown[], (o) => expect(o).toEqual(base())],
  ];
  it.each(cases)('%s', (_name, ops, check) => {
    const input = base();
    const before = structuredClone(input);
    check(applyCanvasOps(input, ops));
    expect(input).toEqual(before);
  });
});

describe('the plain-data copy', () => {
  it.each([
    ['a Proxy list', () => new Proxy([{ type: 'add_node' }], {})],
    ['a function entry', () => [{ type: 'add_node', metadata: { f: () => 1 } }]],
    [
      'a throwing getter',
      () => [
        Object.defineProperty({ type: 'add_node' }, 'id', {
          enumerable: true,
          get() {
            throw new Error('no');
          },
        }),
      ],
    ],
  ])('refuses %s', (_name, make) => {
    expect(() => copyOperations(make())).toThrow(OperationsRefusedError);
  });

  it('drops entries JSON cannot hold and "__proto__" keys, keeps the rest', () => {
    const cyclic: Record<string, unknown> = { type: 'add_node' };
    cyclic.self = cyclic;
    const big = { type: 'add_node', n: 10n };
    const polluting = JSON.parse('{"type":"add_node","metadata":{"__proto__":{"polluted":true}}}');
    const out = copyOperations([cyclic, big, polluting, { type: 'select_nodes', ids: [NaN] }]);
    expect(out).toEqual([{ type: 'add_node', metadata: {} }, { type: 'select_nodes', ids: [null] }]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ['through JSON whole', false],
    ['entry by entry, beside an entry JSON cannot hold', true],
  ])('gives the same records when the list goes %s', (_name, withCycle) => {
    const cyclic: Record<string, unknown> = { type: 'add_node' };
    cyclic.self = cyclic;
    const list = [
      JSON.parse('{"type":"add_node","__proto__":{"type":"delete_node"},"metadata":{"a":{"__proto__":{"polluted":true}}}}'),
      ['not', 'a', 'record'],
      null,
      'text',
      { type: 'update_node', id: 'a', when: new Date(0), metadata: { n: Infinity, u: undefined } },
      ...(withCycle ? [cyclic] : []),
    ];
    expect(copyOperations(list)).toEqual([
      { type: 'add_node', metadata: { a: {} } },
      { type: 'update_node', id: 'a', when: '1970-01-01T00:00:00.000Z', metadata: { n: null } },
    ]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

// ---- properties over generated input ----

const ids = fc.constantFrom('a', 'b', 'c', 'g', 'x', '__proto__', '', 'a-1');
const junk = fc.oneof(fc.constant(NaN), fc.constant(Infinity), fc.constant(-Infinity), fc.constant(null), fc.string(), fc.integer(), fc.double(), fc.boolean(), fc.constant(undefined));
const num = fc.oneof(fc.integer({ min: -2000, max: 2000 }), junk);
const anyValue = fc.oneof(junk, ids, fc.array(ids), fc.dictionary(fc.constantFrom('__proto__', 'x', 'prompt', 'id'), junk));
const deep = fc.letrec((tie) => ({ v: fc.oneof({ depthSize: 'small' }, junk, fc.array(tie('v'), { maxLength: 2 }), fc.dictionary(fc.constantFrom('a', '__proto__'), tie('v'), { maxKeys: 2 })) })).v;

const op = fc.oneof(
  fc.record({ type: fc.constant('add_node'), nodeType: fc.oneof(fc.constantFrom('text', 'image', 'group', 'nope'), junk), id: fc.oneof(ids, junk), x: num, y: num, width: num, height: num, title: anyValue, metadata: fc.oneof(anyValue, deep), position: fc.oneof(fc.record({ x: num, y: num }), junk) }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('update_node'), id: fc.oneof(ids, junk), patch: fc.oneof(fc.record({ id: ids, width: num, position: fc.oneof(fc.record({ x: num, y: num }), junk), metadata: anyValue, title: anyValue }, { requiredKeys: [] }), junk), metadata: anyValue }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('delete_node'), ids: fc.oneof(fc.array(fc.oneof(ids, junk)), junk), id: fc.oneof(ids, junk), nodeType: fc.oneof(fc.constantFrom('text', 'image', 'group'), junk) }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('delete_connections'), ids: fc.oneof(fc.array(ids), junk), id: fc.oneof(ids, junk), all: fc.oneof(fc.boolean(), junk) }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('connect_nodes'), fromNodeId: fc.oneof(ids, junk), toNodeId: fc.oneof(ids, junk), id: fc.oneof(ids, junk) }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('set_viewport'), viewport: fc.oneof(fc.record({ x: num, y: num, k: num }), junk) }, { requiredKeys: ['type'] }),
  fc.record({ type: fc.constant('select_nodes'), ids: fc.oneof(fc.array(fc.oneof(ids, junk)), junk) }, { requiredKeys: ['type'] }),
  junk,
  anyValue,
);
const opLists = fc.oneof({ weight: 8, arbitrary: fc.array(op, { maxLength: 25 }) }, { weight: 1, arbitrary: anyValue });

function checkDocument(out: AgentCanvasState) {
  const nodeIds = out.nodes.map((n) => n.id);
  expect(new Set(nodeIds).size).toBe(nodeIds.length);
  const byId = new Map(out.nodes.map((n) => [n.id, n]));
  const connIds = out.connections.map((c) => c.id);
  expect(new Set(connIds).size).toBe(connIds.length);
  for (const c of out.connections) {
    expect(byId.has(c.fromNodeId) && byId.has(c.toNodeId)).toBe(true);
    expect(c.fromNodeId).not.toBe(c.toNodeId);
    if (!base().connections.some((b) => b.id === c.id)) expect(byId.get(c.toNodeId)?.type).not.toBe('group');
  }
  for (const n of out.nodes) {
    expect(typeof n.id === 'string' && n.id !== '').toBe(true);
    expect(Number.isFinite(n.position.x) && Number.isFinite(n.position.y)).toBe(true);
    expect(n.width > 0 && n.height > 0 && Number.isFinite(n.width) && Number.isFinite(n.height)).toBe(true);
    expect(n.metadata !== null && typeof n.metadata === 'object').toBe(true);
  }
  const { x, y, k } = out.viewport;
  expect([x, y, k].every(Number.isFinite) && k > 0).toBe(true);
  for (const id of out.selectedNodeIds) expect(byId.has(id)).toBe(true);
  // What the applier keeps can be saved and read back as it was.
  expect(JSON.parse(JSON.stringify(out))).toEqual(out);
}

describe('operations under generated input', () => {
  it('never throws, leaves its input alone and keeps the document sound', () => {
    fc.assert(
      fc.property(opLists, (ops) => {
        const input = base();
        const before = structuredClone(input);
        const opsBefore = structuredClone(ops);
        const out = applyCanvasOps(input, ops);
        expect(input).toEqual(before);
        expect(ops).toEqual(opsBefore);
        checkDocument(out);
      }),
      { numRuns: 400 },
    );
  });

  // Seeds that once failed stay here as rows.
  it.each([
    ['an add_node reusing an id after an earlier add', [{ type: 'add_node', id: 'a-1' }, { type: 'add_node', id: 'a-1' }]],
    ['a "__proto__" id', [{ type: 'add_node', id: '__proto__' }, { type: 'connect_nodes', fromNodeId: '__proto__', toNodeId: 'a' }]],
    ['a patch with a string position', [{ type: 'update_node', id: 'a', patch: { position: 'x', width: -1 } }]],
  ])('%s', (_name, ops) => {
    checkDocument(applyCanvasOps(base(), ops));
  });
});
