// The node panel the canvas shows under its panel node: the composer for a configuration node,
// the prompt panel for every other node. Node views are memoised, so the panel reads the nodes,
// connections and run state from the live page api itself.
import { memo, useCallback, useMemo } from 'react';

import { listUpstreamInputs, type UpstreamInput } from '../../canvas-model/nodeInputs';
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasConnection, CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { useLiveCanvasApi } from '../../canvas/liveCanvasApi';
import { useDraftedNode } from '../../canvas/nodeDrafts';
import { PromptLibraryButton } from '../../library/pickers/PromptLibraryDialog';
import { PanelSettings } from './PanelSettings';
import { PromptComposer } from './PromptComposer';
import { isTypedTextPatch, type PromptMode } from './panelRules';
import { PromptPanel, type PromptPanelSettingsContext, type RunningNodeSource } from './PromptPanel';

const page = () => useLiveCanvasApi.getState().api;
const noNodes: readonly CanvasNode[] = [];
const noConnections: readonly CanvasConnection[] = [];
const noInputs: readonly UpstreamInput[] = [];
const noneRunning: ReadonlySet<string> = new Set();

const runningNode: RunningNodeSource = {
  subscribe: (listener) => useLiveCanvasApi.subscribe(listener),
  getSnapshot: () => page()?.runningNodeIds ?? noneRunning,
};

/** The source nodes of the node's incoming connections, in connection order. */
function connectedNodesOf(id: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode[] {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  return connections.filter((c) => c.toNodeId === id).flatMap((c) => byId.get(c.fromNodeId) ?? []);
}

const disconnect = (from: string, to: string) => page()?.disconnectReference(from, to);
const startSelection = (id: string) => page()?.startReferenceSelection(id);
// One set of callbacks for every panel, so that the panel's memoised parts skip keystrokes.
const setPrompt = (id: string, text: string) => page()?.setNodePrompt(id, text);
// The panel's text of a node with content is typed like a prompt: it waits with the prompt drafts
// instead of rendering the page per key. Settings go to the page at once.
const patchMetadata = (id: string, patch: NodeMetadata) =>
  isTypedTextPatch(patch) ? page()?.draftNodeMetadata(id, patch) : page()?.patchNodeMetadata(id, patch);
const generate = (id: string, mode: PromptMode, text: string) => void page()?.generation.generateFromNode(id, mode, text);
const stop = (id: string) => page()?.generation.confirmStopNodeRuns(id);
const imageSettingsOpen = (open: boolean) => page()?.setImageSettingsOpen(open);
const closePanel = () => page()?.openPanel(null);
const renderSettings = (context: PromptPanelSettingsContext) => <PanelSettings {...context} />;
const renderLibrary = (change: (text: string) => void) => <PromptLibraryButton onSelect={change} />;

export const NodePanelSlot = memo(function NodePanelSlot({ node: shown, mentionReferences }: { node: CanvasNode; mentionReferences: readonly NodeReference[] }) {
  // The view hands over the page's node and does not render for keystrokes; the panel takes the
  // typed text itself.
  const node = useDraftedNode(shown);
  const nodes = useLiveCanvasApi((s) => s.api?.nodes ?? noNodes);
  const connections = useLiveCanvasApi((s) => s.api?.connections ?? noConnections);
  const connectedNodes = useMemo(() => connectedNodesOf(node.id, nodes, connections), [node.id, nodes, connections]);
  const isConfig = node.type === 'config';
  const inputs = useMemo(() => (isConfig ? listUpstreamInputs(node.id, nodes, connections) : noInputs), [isConfig, node.id, nodes, connections]);
  const nodeId = node.id;
  const changeComposer = useCallback((text: string) => page()?.draftNodeMetadata(nodeId, { composerContent: text }), [nodeId]);

  if (isConfig) {
    const m = node.metadata;
    const value = typeof m.composerContent === 'string' && m.composerContent ? m.composerContent : typeof m.prompt === 'string' ? m.prompt : '';
    return (
      <PromptComposer
        nodeId={node.id}
        nodes={nodes}
        value={value}
        inputs={inputs}
        connectedNodes={connectedNodes}
        onChange={changeComposer}
        onClose={closePanel}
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
      onPromptChange={setPrompt}
      onConfigChange={patchMetadata}
      onGenerate={generate}
      onStop={stop}
      onDisconnectReference={disconnect}
      onStartReferenceSelection={startSelection}
      onImageSettingsOpenChange={imageSettingsOpen}
      modeOverride={getNodeTypeDefinition(node.type)?.useBuiltinPanel?.mode}
      renderSettings={renderSettings}
      renderLibrary={renderLibrary}
    />
  );
});
