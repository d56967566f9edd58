import { beforeAll, describe, expect, it } from 'vitest';

import { registerBuiltinNodeTypes } from '../../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode, ViewTransform } from '../../canvas-model/types';
import { bridgeAgentCanvas, type AgentBridgeInputs } from './agentBridge';

beforeAll(() => registerBuiltinNodeTypes());

/** The page's live references and setters, as plain values the test can read back. */
function page(nodes: CanvasNode[] = []) {
  const calls: string[] = [];
  const generated: Array<[string, string, string]> = [];
  const inputs: AgentBridgeInputs = {
    projectId: 'p1',
    title: '',
    nodesRef: { current: nodes },
    connectionsRef: { current: [] as CanvasConnection[] },
    selectedNodeIdsRef: { current: new Set<string>() },
    viewportRef: { current: { x: 0, y: 0, k: 1 } as ViewTransform },
    generateNodeRef: {
      current: (id, mode, prompt) => {
        generated.push([id, mode, prompt]);
      },
    },
    replaceNodes: (n) => (inputs.nodesRef.current = n),
    replaceConnections: (c) => (inputs.connectionsRef.current = c),
    setSelectedNodeIds: (s) => (inputs.selectedNodeIdsRef.current = s),
    setSelectedConnectionId: () => calls.push('clear connection'),
    setViewport: (v) => (inputs.viewportRef.current = v),
    closeContextMenu: () => calls.push('close menu'),
  };
  return { inputs, calls, generated, bridge: bridgeAgentCanvas(() => inputs) };
}

const textNode = (id: string, prompt: string): CanvasNode => ({ id, type: 'text', title: id, position: { x: 0, y: 0 }, width: 10, height: 10, metadata: { prompt } });

describe('bridgeAgentCanvas', () => {
  it('a second call in the same turn sees the first one; the title falls back to the untitled text', () => {
    const { bridge, inputs } = page();
    bridge.applyAgentOps([{ type: 'add_node', id: 'n1' }]);
    const second = bridge.applyAgentOps([{ type: 'connect_nodes', fromNodeId: 'n1', toNodeId: 'n2' }, { type: 'add_node', id: 'n2' }, { type: 'connect_nodes', fromNodeId: 'n1', toNodeId: 'n2' }]);
    expect(inputs.nodesRef.current.map((n) => n.id)).toEqual(['n1', 'n2']);
    expect(inputs.connectionsRef.current).toHaveLength(1);
    expect(second.projectId).toBe('p1');
    expect(second.title).not.toBe('');
  });

  it('generates after the call returns, with the prompt the same call wrote', async () => {
    const { bridge, generated } = page([textNode('A', 'old')]);
    bridge.applyAgentOps([{ type: 'run_generation', nodeId: 'A' }, { type: 'update_node', id: 'A', metadata: { prompt: 'new' } }, { type: 'run_generation', nodeId: 'A', prompt: '  ', mode: 'text' }]);
    expect(generated).toEqual([]);
    await Promise.resolve();
    expect(generated).toEqual([
      ['A', 'image', 'new'],
      ['A', 'text', 'new'],
    ]);
  });

  it('an empty list still closes the menu and replaces the undo point; undo is one step', () => {
    const { bridge, inputs, calls } = page([textNode('A', '')]);
    bridge.applyAgentOps([{ type: 'delete_node', id: 'A' }]);
    expect(inputs.nodesRef.current).toEqual([]);
    bridge.applyAgentOps([]);
    expect(calls.filter((c) => c === 'close menu')).toHaveLength(2);
    // The undo point is now the state before the empty call: undoing brings nothing back.
    bridge.undoOps();
    expect(inputs.nodesRef.current).toEqual([]);
    expect(bridge.undoOps()).toBeUndefined();
    expect(bridge.canUndo()).toBe(false);
  });

  it('refuses a Proxy list and changes nothing', () => {
    const { bridge, inputs } = page([textNode('A', '')]);
    expect(() => bridge.applyAgentOps(new Proxy([{ type: 'delete_node', id: 'A' }], {}))).toThrow('not plain data');
    expect(inputs.nodesRef.current).toHaveLength(1);
    expect(bridge.canUndo()).toBe(false);
  });
});
