// A batch of edits to a large canvas renders only what it visibly changed: node views whose
// change they do not draw, and connection paths whose ends stayed where they were, stay as they are.
import 'fake-indexeddb/auto';

import { act } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { registerBuiltinNodeTypes, registerNodeTypes, unregisterNodeTypes } from '../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode, NodeMetadata } from '../canvas-model/types';
import { openCanvasPage } from './pageTestKit';

const rendered = vi.hoisted(() => ({ views: 0, paths: 0 }));
vi.mock('./renderStats', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./renderStats')>()),
  countNodeViewRender: () => void (rendered.views += 1),
  countConnectionRender: () => void (rendered.paths += 1),
}));

registerBuiltinNodeTypes();

const at = (id: string, type: string, x: number, metadata: NodeMetadata = {}): CanvasNode => ({ id, type, title: id, position: { x, y: 0 }, width: 200, height: 120, metadata });
const link = (from: string, to: string): CanvasConnection => ({ id: `${from}-${to}`, fromNodeId: from, toNodeId: to });
const patch = (ids: string[], change: (n: CanvasNode) => CanvasNode) => (nodes: CanvasNode[]) => nodes.map((n) => (ids.includes(n.id) ? change(n) : n));

beforeEach(() => {
  rendered.views = 0;
  rendered.paths = 0;
});

describe('a batch of edits on the canvas', () => {
  it('renders no view and no path for prompts given to built-in nodes that show none', async () => {
    const api = await openCanvasPage([at('a', 'text', 0, { content: 'A' }), at('b', 'image', 300), at('c', 'text', 600, { content: 'C' })], {}, [link('a', 'b'), link('b', 'c')]);
    rendered.views = 0;
    rendered.paths = 0;
    act(() => api().setNodes(patch(['a', 'b', 'c'], (n) => ({ ...n, metadata: { ...n.metadata, prompt: 'fog' } }))));
    expect(api().nodes.every((n) => n.metadata.prompt === 'fog')).toBe(true);
    expect(rendered.views).toBe(0);
    expect(rendered.paths).toBe(0);
  });

  it.each([
    ['the node whose panel is open', (api: ReturnType<Awaited<ReturnType<typeof openCanvasPage>>>) => api.openPanel('a'), ['a'], 1],
    ['a config node, which shows whether it has a prompt', () => {}, ['k'], 1],
    ['a node whose content changed', () => {}, ['c'], 1],
  ])('still renders %s', async (_, before, ids, views) => {
    const api = await openCanvasPage([at('a', 'text', 0, { content: 'A' }), at('k', 'config', 300), at('c', 'text', 600, { content: 'C' })]);
    act(() => before(api()));
    rendered.views = 0;
    act(() => api().setNodes(patch(ids, (n) => ({ ...n, metadata: { ...n.metadata, ...(n.id === 'c' ? { content: 'new' } : { prompt: 'fog' }) } }))));
    expect(rendered.views).toBe(views);
  });

  it('renders none of the views new connections feed, while the panel of one takes its new references', async () => {
    const seen: string[][] = [];
    const api = await openCanvasPage([at('a', 'text', 0, { content: 'A' }), at('b', 'text', 300, { content: 'B' }), at('c', 'text', 600, { content: 'C' })], {
      nodePanel: (_api, node, references) => (node.id === 'c' ? (seen.push(references.map((r) => r.nodeId)), null) : null),
    });
    act(() => api().openPanel('c'));
    rendered.views = 0;
    act(() => api().setConnections(() => [link('a', 'b'), link('b', 'c')]));
    expect(rendered.views).toBe(0);
    expect(seen.at(-1)).toEqual(['b']);
  });

  it('redraws the paths of a node that moved, and only those', async () => {
    const api = await openCanvasPage([at('a', 'text', 0), at('b', 'text', 300), at('c', 'text', 600), at('d', 'text', 900)], {}, [link('a', 'b'), link('c', 'd')]);
    rendered.paths = 0;
    act(() => api().setNodes(patch(['a'], (n) => ({ ...n, position: { x: 10, y: 40 } }))));
    expect(rendered.paths).toBe(1);
    expect(document.querySelector('[data-connection-path="a-b"]')?.getAttribute('d')).toContain('M 210 100');
  });
});

describe('a plug-in registering its type on an open canvas', () => {
  const late = { type: 'probe.late', title: 'Late', defaultSize: { width: 200, height: 120 }, defaultMetadata: {}, Content: () => <span data-probe-late /> };

  it('renders the views of its nodes, not the page', async () => {
    let pageRenders = 0;
    const api = await openCanvasPage([at('a', 'text', 0, { content: 'A' }), at('p', 'probe.late', 300), at('b', 'image', 600), at('c', 'text', 900), at('d', 'image', 1200)], {
      topBar: () => ((pageRenders += 1), null),
    });
    expect(api().nodes).toHaveLength(5);
    pageRenders = 0;
    rendered.views = 0;
    act(() => registerNodeTypes([late], 'probe'));
    expect(document.querySelector('[data-node-id="p"] [data-probe-late]')).not.toBeNull();
    // Its own view only (at most twice), none of the four others.
    expect(rendered.views).toBeLessThanOrEqual(2);
    expect(pageRenders).toBe(0);
    act(() => unregisterNodeTypes('probe'));
    expect(document.querySelector('[data-node-id="p"] [data-missing-plugin]')).not.toBeNull();
  });
});
