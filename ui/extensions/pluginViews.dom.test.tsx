// Plug-in node views on the real canvas page: a view that throws shows its error in its own
// node, and the page and the other views go on; hooks that throw are contained too.
import 'fake-indexeddb/auto';

import { act, fireEvent, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { registerNodeTypes, unregisterNodeTypes, type NodeTypeDefinition } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import { nodeFrame, openCanvasPage } from '../canvas/pageTestKit';
import { pluginHostSlot } from './canvasPlugins';

const at = (id: string, type: string, x: number): CanvasNode => ({ id, type, title: id, position: { x, y: 0 }, width: 200, height: 120, metadata: { content: 'x' } });
const def = (type: string, extra: Partial<NodeTypeDefinition>): NodeTypeDefinition => ({ type, title: type, defaultSize: { width: 200, height: 120 }, defaultMetadata: {}, ...extra });

afterEach(() => unregisterNodeTypes('views-test'));

describe('plug-in node views', () => {
  it('a throwing view, interaction check or double-click stays in its node', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: string[] = [];
    registerNodeTypes(
      [
        def('boom', {
          Content: () => {
            throw new Error('view broke');
          },
        }),
        def('fine', {
          Content: ({ ctx }: { ctx: { node: CanvasNode; getUpstream(): CanvasNode[] } }) => <span data-fine>{`${ctx.node.id}:${ctx.getUpstream().length}`}</span>,
          interactionToggle: true,
          forceInteractive: () => {
            throw new Error('check broke');
          },
          onDoubleClick: () => {
            seen.push('double');
            throw new Error('double broke');
          },
        } as Partial<NodeTypeDefinition>),
      ],
      'views-test',
    );
    const api = await openCanvasPage([at('a', 'boom', 0), at('b', 'fine', 400)], { pluginHost: pluginHostSlot }, [{ id: 'c', fromNodeId: 'a', toNodeId: 'b' }]);
    await waitFor(() => expect(document.querySelector('[data-node-id="a"] [data-plugin-error]')?.textContent).toBe('view broke'));
    expect(document.querySelector('[data-node-id="b"] [data-fine]')?.textContent).toBe('b:1');
    act(() => {
      fireEvent.doubleClick(nodeFrame('b'));
    });
    expect(seen).toEqual(['double']);
    // The page still edits after all three failures.
    act(() => api().setSelectedNodeIds(new Set(['b'])));
    expect([...api().selectedNodeIds]).toEqual(['b']);
    errors.mockRestore();
  });

  it('a type registered again draws with its new definition', async () => {
    const version = (v: string) => def('card', { Content: () => <span data-card-version>{v}</span> });
    act(() => registerNodeTypes([version('one')], 'views-test'));
    await openCanvasPage([at('a', 'card', 0)], { pluginHost: pluginHostSlot });
    await waitFor(() => expect(document.querySelector('[data-card-version]')?.textContent).toBe('one'));
    act(() => {
      unregisterNodeTypes('views-test');
      registerNodeTypes([version('two')], 'views-test');
    });
    await waitFor(() => expect(document.querySelector('[data-card-version]')?.textContent).toBe('two'));
  });

  it('hands every view the same host, whatever the page renders', async () => {
    const hosts = new Set<unknown>();
    const api = await openCanvasPage([at('a', 'text', 0)], { pluginHost: (p) => (hosts.add(pluginHostSlot(p)), pluginHostSlot(p)) });
    act(() => api().setSelectedNodeIds(new Set(['a'])));
    act(() => api().setSelectedNodeIds(new Set()));
    expect(hosts.size).toBe(1);
  });
});
