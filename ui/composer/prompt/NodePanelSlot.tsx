// The node panel the canvas shows under its panel node: the composer for a configuration node,
// the prompt panel for every other node. Node views are memoised, so the panel reads the nodes,
// connections and run state from the live page api itself.
import { useShallow } from 'zustand/react/shallow';

import { listUpstreamInputs } from '../../canvas-model/nodeInputs';
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasConnection, CanvasNode } from '../../canvas-model/types';
import { useLiveCanvasApi } from '../../canvas/liveCanvasApi';
import { PromptLibraryButton } from '../../library/pickers/PromptLibraryDialog';
import { PanelSettings } from './PanelSettings';
import { PromptComposer } from './PromptComposer';
import { PromptPanel, type RunningNodeSource } from './PromptPanel';

const page = () => useLiveCanvasApi.getState().api;
const noNodes: readonly CanvasNode[] = [];
const noConnections: readonly CanvasConnection[] = [];

const runningNode: RunningNodeSource = {
  subscribe: (listener) => useLiveCanvasApi.subscribe(listener),
  getSnapshot: () => page()?.runningNodeId ?? null,
};

/** The source nodes of the node's incoming connections, in connection order. */
function connectedNodesOf(id: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  return connections.filter((c) => c.toNodeId === id).flatMap((c) => byId.get(c.fromNodeId) ?? []);
}

const disconnect = (from: string, to: string) => page()?.disconnectReference(from, to);
const startSelection = (id: string) => page()?.startReferenceSelection(id);

export function NodePanelSlot({ node, mentionReferences }: { node: CanvasNode; mentionReferences: readonly NodeReference[] }) {
  const nodes = useLiveCanvasApi((s) => s.api?.nodes ?? noNodes);
  const connections = useLiveCanvasApi((s) => s.api?.connections ?? noConnections);
  const connectedNodes = useLiveCanvasApi(useShallow((s) => (s.api ? connectedNodesOf(node.id, s.api.nodes, s.api.connections) : [])));

  if (node.type === 'config') {
    const m = node.metadata;
    const value = typeof m.composerContent === 'string' && m.composerContent ? m.composerContent : typeof m.prompt === 'string' ? m.prompt : '';
    return (
      <PromptComposer
        nodeId={node.id}
        nodes={nodes}
        value={value}
        inputs={listUpstreamInputs(node.id, nodes, connections)}
        connectedNodes={connectedNodes}
        onChange={(text) => page()?.draftNodeMetadata(node.id, { composerContent: text })}
        onClose={() => page()?.openPanel(null)}
        onDisconnectReference={disconnect}
        onStartReferenceSelection={startSelection}
      />
    );
  }
  return (
    <PromptPanel
      node={node}
      nodes={nodes}
      runningNode={runningNode}
      mentionReferences={mentionReferences}
      connectedNodes={connectedNodes}
      onPromptChange={(id, text) => page()?.setNodePrompt(id, text)}
      onConfigChange={(id, patch) => page()?.patchNodeMetadata(id, patch)}
      onGenerate={(id, mode, text) => void page()?.generation.generateFromNode(id, mode, text)}
      onStop={(id) => page()?.generation.confirmStopNodeRuns(id)}
      onDisconnectReference={disconnect}
      onStartReferenceSelection={startSelection}
      onImageSettingsOpenChange={(open) => page()?.setImageSettingsOpen(open)}
      modeOverride={getNodeTypeDefinition(node.type)?.useBuiltinPanel?.mode}
      renderSettings={(context) => <PanelSettings {...context} />}
      renderLibrary={(change) => <PromptLibraryButton onSelect={change} />}
    />
  );
}
