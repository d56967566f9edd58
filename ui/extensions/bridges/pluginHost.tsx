// What plug-ins see of the open canvas: the host interface over the live references, the node
// context their views receive, their panels and their toolbar items.
import { createElement, type ReactNode } from 'react';

import { t } from '../../app/i18n';
import { getNodeTypeDefinition, getNodeTypeOwner } from '../../canvas-model/nodeRegistry';
import type { CanvasConnection, CanvasNode, NodeMetadata, ViewTransform } from '../../canvas-model/types';
import type { NodeToolItem } from '../../canvas-panels/node-toolbar/toolItems';
import type { CanvasColors } from '../../canvas/palette';
import { enterPluginCode, onCanvasEvent, emitCanvasEvent, ownHandler } from '../plugins/pluginEvents';
import { pluginStorage } from '../plugins/pluginStorage';
import type { PluginStorageApi } from '../plugins/pluginTypes';
import { plainRecord } from '../plainOps';
import type { AgentOpsResult } from './agentBridge';
import type { PluginAiApi } from './pluginAi';

interface Ref<T> {
  readonly current: T;
}

export interface PluginHostApi {
  getNode(id: string): CanvasNode | null;
  getNodes(): CanvasNode[];
  getConnections(): CanvasConnection[];
  getUpstream(id: string): CanvasNode[];
  getDownstream(id: string): CanvasNode[];
  updateNode(id: string, patch: Partial<CanvasNode>): void;
  updateMetadata(id: string, patch: NodeMetadata): void;
  applyOps(operations: unknown): AgentOpsResult;
  ai: PluginAiApi;
  openPanel(id: string): void;
  closePanel(): void;
}

export interface PluginNodeContext {
  node: CanvasNode;
  theme: CanvasColors;
  scale: number;
  isSelected: boolean;
  updateMetadata(patch: NodeMetadata): void;
  updateNode(patch: Partial<CanvasNode>): void;
  getNode(id: string): CanvasNode | null;
  getNodes(): CanvasNode[];
  getConnections(): CanvasConnection[];
  getUpstream(): CanvasNode[];
  getDownstream(): CanvasNode[];
  applyOps(operations: unknown): AgentOpsResult;
  emit(name: string, payload?: unknown): void;
  on(name: string, handler: (payload: unknown) => void): () => void;
  ai: PluginAiApi;
  openPanel(): void;
  closePanel(): void;
  storage: PluginStorageApi;
}

export interface PluginHostInputs {
  nodesRef: Ref<CanvasNode[]>;
  connectionsRef: Ref<CanvasConnection[]>;
  viewportRef: Ref<ViewTransform>;
  theme(): CanvasColors;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setDialogNodeId(id: string | null): void;
  applyAgentOps(operations: unknown): AgentOpsResult;
  ai: PluginAiApi;
  /** Shows a failure of plug-in code run from the toolbar. */
  reportError(error: unknown): void;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

const refused = () => {
  throw new Error('no canvas page is open');
};

/** The host of views drawn without a canvas page's bridge: reads are empty, changes refused. */
export const detachedPluginHost: PluginHostApi = {
  getNode: () => null,
  getNodes: () => [],
  getConnections: () => [],
  getUpstream: () => [],
  getDownstream: () => [],
  updateNode: refused,
  updateMetadata: refused,
  applyOps: refused,
  ai: new Proxy({} as PluginAiApi, { get: () => refused }),
  openPanel: () => {},
  closePanel: () => {},
};

export function createPluginNodeContext(host: PluginHostApi, node: CanvasNode, theme: CanvasColors, scale: number, isSelected = false): PluginNodeContext {
  const owner = getNodeTypeOwner(node.type);
  return {
    node,
    theme,
    scale,
    isSelected,
    updateMetadata: (patch) => host.updateMetadata(node.id, patch),
    updateNode: (patch) => host.updateNode(node.id, patch),
    getNode: host.getNode,
    getNodes: host.getNodes,
    getConnections: host.getConnections,
    getUpstream: () => host.getUpstream(node.id),
    getDownstream: () => host.getDownstream(node.id),
    applyOps: host.applyOps,
    emit: emitCanvasEvent,
    on: (name, handler) => {
      if (typeof handler === 'function') ownHandler(handler, owner);
      return onCanvasEvent(name, handler);
    },
    ai: host.ai,
    openPanel: () => host.openPanel(node.id),
    closePanel: host.closePanel,
    storage: pluginStorage(owner),
  };
}

export function connectPluginHost(inputs: PluginHostInputs) {
  const byId = (id: string) => inputs.nodesRef.current.find((n) => n.id === id) ?? null;
  const ends = (id: string, side: 'to' | 'from') => {
    const nodes = new Map(inputs.nodesRef.current.map((n) => [n.id, n]));
    return inputs.connectionsRef.current.flatMap((c) => {
      if ((side === 'to' ? c.toNodeId : c.fromNodeId) !== id) return [];
      const other = nodes.get(side === 'to' ? c.fromNodeId : c.toNodeId);
      return other ? [other] : [];
    });
  };
  const pluginHost: PluginHostApi = {
    getNode: (id) => byId(id),
    getNodes: () => inputs.nodesRef.current,
    getConnections: () => inputs.connectionsRef.current,
    getUpstream: (id) => ends(id, 'to'),
    getDownstream: (id) => ends(id, 'from'),
    updateNode(id, patch) {
      const p = plainRecord(patch);
      // The id stays: another id would make the node someone else's.
      delete p.id;
      inputs.setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, ...p, id: n.id, metadata: isRecord(p.metadata) ? (p.metadata as NodeMetadata) : n.metadata } : n)));
    },
    updateMetadata(id, patch) {
      const p = plainRecord(patch);
      inputs.setNodes((prev) => prev.map((n) => (n.id === id ? { ...n, metadata: { ...n.metadata, ...p } } : n)));
    },
    applyOps: (operations) => inputs.applyAgentOps(operations),
    ai: inputs.ai,
    openPanel: (id) => inputs.setDialogNodeId(id),
    closePanel: () => inputs.setDialogNodeId(null),
  };

  const contextOf = (node: CanvasNode) => createPluginNodeContext(pluginHost, node, inputs.theme(), inputs.viewportRef.current.k);

  function renderPluginPanel(node: CanvasNode): ReactNode {
    const Panel = getNodeTypeDefinition(node.type)?.Panel;
    if (!Panel) return null;
    return createElement(Panel, { ctx: contextOf(node), onClose: pluginHost.closePanel });
  }

  function buildNodeToolbarItems(node: CanvasNode): NodeToolItem[] {
    const def = getNodeTypeDefinition(node.type);
    if (!def) return [];
    const owner = getNodeTypeOwner(node.type);
    const guarded = (phase: string, run: () => void) => () => {
      try {
        enterPluginCode(owner, phase, run);
      } catch (error) {
        inputs.reportError(error);
      }
    };
    let own: unknown[] = [];
    if (typeof def.toolbar === 'function') {
      try {
        const listed = enterPluginCode(owner, 'toolbar', () => def.toolbar?.(contextOf(node)));
        own = Array.isArray(listed) ? listed : [];
      } catch (error) {
        console.error(`[plugin] toolbar of ${node.type} failed`, error);
      }
    }
    const items: NodeToolItem[] = own.flatMap((item, i) => {
      if (!isRecord(item) || typeof item.onClick !== 'function') return [];
      const click = item.onClick as () => void;
      return [
        {
          id: `plugin-${owner}-${typeof item.id === 'string' ? item.id : i}`,
          title: typeof item.title === 'string' ? item.title : typeof item.label === 'string' ? item.label : '',
          label: typeof item.label === 'string' ? item.label : undefined,
          icon: (item.icon ?? null) as ReactNode,
          active: item.active === true,
          danger: item.danger === true,
          onClick: guarded('toolbar', () => click.call(item)),
        },
      ];
    });
    const content = typeof node.metadata.content === 'string' ? node.metadata.content : '';
    let forced = false;
    try {
      forced = def.forceInteractive ? enterPluginCode(owner, 'forceInteractive', () => def.forceInteractive?.(node) === true) : false;
    } catch (error) {
      console.error(`[plugin] forceInteractive of ${node.type} failed`, error);
    }
    if (def.interactionToggle && content !== '' && !forced) {
      const interactive = node.metadata.interactive === true;
      items.unshift({
        id: 'node-interaction-toggle',
        title: t(interactive ? 'canvas.plugins.interactiveTitle' : 'canvas.plugins.movableTitle'),
        label: t(interactive ? 'canvas.plugins.move' : 'canvas.plugins.interact'),
        icon: interactive ? '✋' : '🖐',
        active: interactive,
        onClick: () => pluginHost.updateMetadata(node.id, { interactive: !interactive }),
      });
    }
    return items;
  }

  return { pluginHost, renderPluginPanel, buildNodeToolbarItems };
}
