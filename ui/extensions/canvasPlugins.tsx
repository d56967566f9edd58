// How the canvas route plugs the plug-in system in: one host for the page's memoised node views,
// the plug-ins' panels and toolbar items, and the bridge that starts plug-ins and publishes the
// canvas for the local agent.
import { useEffect, type ReactNode } from 'react';

import { useAiConfigStore } from '../ai/aiConfigStore';
import { registerE2EHook } from '../app/e2eHooks';
import { getNodeTypeDefinition, isBuiltinNodeType, NodeTypeVersionStore } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import type { NodeToolItem } from '../canvas-panels/node-toolbar/toolItems';
import type { CanvasPageApi } from '../canvas/pageApi';
import { currentCanvasColors } from '../canvas/palette';
import { PluginViewBoundary } from '../canvas/PluginNodeContent';
import { messageOf } from '../shell/bridge';
import { useAgentStore } from './agentStore';
import { bridgeAgentCanvas, type AgentBridgeInputs } from './bridges/agentBridge';
import { createPluginAi } from './bridges/pluginAi';
import { connectPluginHost, type PluginHostApi } from './bridges/pluginHost';
import { usePluginManagerUi } from './manager/managerUiStore';
import { PluginNoticeView } from './plugins/PluginNoticeView';
import { installPluginFromUrl } from './plugins/pluginLifecycle';
import { sha256Hex } from './plugins/pluginModules';
import { usePluginStore } from './plugins/pluginStore';
import { startPlugins } from './plugins/startPlugins';

let page: CanvasPageApi | null = null;
const live = (): CanvasPageApi => {
  if (!page) throw new Error('no canvas page is open');
  return page;
};
const liveRef = <K extends 'nodesRef' | 'connectionsRef' | 'viewportRef' | 'selectedNodeIdsRef'>(key: K) => ({
  get current() {
    return live()[key].current as CanvasPageApi[K]['current'];
  },
});

const bridgeInputs = (): AgentBridgeInputs => {
  const api = live();
  return {
    projectId: api.projectId,
    title: api.title,
    nodesRef: api.nodesRef,
    connectionsRef: api.connectionsRef,
    selectedNodeIdsRef: api.selectedNodeIdsRef,
    viewportRef: api.viewportRef,
    generateNodeRef: api.generateNodeRef,
    replaceNodes: api.replaceNodes,
    replaceConnections: api.replaceConnections,
    setSelectedNodeIds: api.setSelectedNodeIds,
    setSelectedConnectionId: api.setSelectedConnectionId,
    setViewport: api.setViewport,
    closeContextMenu: () => api.clearTransient('contextMenu'),
  };
};

export const agentBridge = bridgeAgentCanvas(bridgeInputs);

const ai = createPluginAi({
  effectiveConfig: () => useAiConfigStore.getState().currentAiConfig(),
  isAiConfigReady: (config, model) => useAiConfigStore.getState().isAiConfigReady(config, model),
  openConfigDialog: (promptContinue) => useAiConfigStore.getState().openConfigDialog(promptContinue),
});

const connected = connectPluginHost({
  nodesRef: liveRef('nodesRef'),
  connectionsRef: liveRef('connectionsRef'),
  viewportRef: liveRef('viewportRef'),
  theme: currentCanvasColors,
  setNodes: (update) => live().setNodes(update),
  setDialogNodeId: (id) => live().openPanel(id),
  applyAgentOps: (operations) => agentBridge.applyAgentOps(operations),
  ai,
  reportError: (error) => void page?.message.error(messageOf(error)),
});

/** The slot: the same host on every call, over the page api of the latest render. */
export function pluginHostSlot(api: CanvasPageApi): PluginHostApi {
  page = api;
  return connected.pluginHost;
}

/** A plug-in type's own panel, when it has one; else nothing (the page's panel serves). */
export function pluginPanel(node: CanvasNode): ReactNode | undefined {
  const def = isBuiltinNodeType(node.type) ? undefined : getNodeTypeDefinition(node.type);
  if (!def?.Panel) return undefined;
  return <PluginViewBoundary type={node.type}>{connected.renderPluginPanel(node)}</PluginViewBoundary>;
}

export function pluginToolbarItems(node: CanvasNode | undefined): NodeToolItem[] | undefined {
  if (!node || isBuiltinNodeType(node.type) || !getNodeTypeDefinition(node.type)) return undefined;
  return connected.buildNodeToolbarItems(node);
}

/** The same, again whenever plug-ins register or remove types (the page does not render for it). */
export function usePluginToolbarItems(node: CanvasNode | undefined): NodeToolItem[] | undefined {
  NodeTypeVersionStore((s) => s.version);
  return pluginToolbarItems(node);
}

/**
 * Each mount of the canvas page, as soon as it mounts: plug-ins load while the project does, so
 * on a large canvas their nodes are drawn in the same frame as the rest. The canvas does not wait
 * for them: they arrive as they load.
 */
export function startPluginsOnMount(): void {
  void startPlugins();
}

/** Mounted with the loaded page: publishes the canvas for the agent, shows start notices. */
export function PluginPageBridge({ api }: { api: CanvasPageApi }) {
  page = api;
  useEffect(() => {
    return () => {
      useAgentStore.getState().setCanvasContext(null);
      usePluginManagerUi.getState().reset();
    };
  }, []);
  const { projectId, title, nodes, connections, selectedNodeIds, viewport } = api;
  useEffect(() => {
    useAgentStore.getState().setCanvasContext({
      snapshot: { projectId, title, nodes, connections, selectedNodeIds: [...selectedNodeIds], viewport },
      applyOps: agentBridge.applyAgentOps,
      undoOps: agentBridge.undoOps,
      canUndo: agentBridge.canUndo(),
    });
  }, [projectId, title, nodes, connections, selectedNodeIds, viewport]);
  return <PluginNoticeView />;
}

// Lets the end-to-end suite and the benchmark reach the plug-in store and the canvas bridge.
registerE2EHook('plugins', { startPlugins, agentBridge, usePluginStore, installPluginFromUrl, sha256Hex, pluginHost: connected.pluginHost });
