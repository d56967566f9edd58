import type { ComponentType } from 'react';
import { create } from 'zustand';

import { builtinNodeKinds, fallbackNodeDefaults, isCanvasNodeType, nodeKindDefaults, type CanvasNodeType } from './nodeKinds';
import type { CanvasNode, NodeDefaults, NodeMetadata, NodeResource } from './types';

export const builtinOwner = 'builtin';

export interface BuiltinPanelOptions {
  mode: 'image' | 'text' | 'video' | 'audio';
  writeBackToSelf?: boolean;
  promptPrefix?: string;
}

export interface NodeTypeDefinition {
  type: string;
  title: string;
  defaultSize: { width: number; height: number };
  defaultMetadata: NodeMetadata;
  icon?: unknown;
  description?: string;
  minimapColor?: string;
  resource?: (node: CanvasNode) => NodeResource | undefined;
  keepAspectRatio?: (node: CanvasNode) => boolean;
  hasSourceHandle?: boolean;
  showInCreateMenu?: boolean;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  Content?: ComponentType<any>;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  Panel?: ComponentType<any>;
  autoOpenPanel?: boolean;
  hidePanel?: boolean;
  useBuiltinPanel?: BuiltinPanelOptions;
  toolbar?: (ctx: unknown) => unknown[];
  interactionToggle?: boolean;
  forceInteractive?: (node: CanvasNode) => boolean;
  transparentBackground?: boolean;
}

/** What the built-in kinds offer downstream: their medium, or a text node's text or prompt. */
export function builtinNodeResource(node: CanvasNode): NodeResource | undefined {
  const content = typeof node.metadata.content === 'string' ? node.metadata.content : '';
  if (node.type === 'image' || node.type === 'video' || node.type === 'audio') {
    return content ? { kind: node.type, url: content } : undefined;
  }
  if (node.type === 'text') {
    const prompt = typeof node.metadata.prompt === 'string' ? node.metadata.prompt : '';
    const text = content || prompt;
    return text ? { kind: 'text', text } : undefined;
  }
  return undefined;
}

const builtinTraits: Record<CanvasNodeType, Partial<NodeTypeDefinition>> = {
  text: { resource: builtinNodeResource },
  image: { minimapColor: '#10b981', keepAspectRatio: (node) => !node.metadata.freeResize, resource: builtinNodeResource },
  video: { minimapColor: '#f97316', keepAspectRatio: () => true, resource: builtinNodeResource },
  audio: { minimapColor: '#a855f7', resource: builtinNodeResource },
  config: { minimapColor: '#60a5fa', hasSourceHandle: false },
  group: { minimapColor: '#94a3b8' },
};

function builtinDefinition(kind: CanvasNodeType): NodeTypeDefinition {
  const defaults = nodeKindDefaults[kind];
  return {
    type: kind,
    get title() {
      return defaults.title;
    },
    defaultSize: { width: defaults.width, height: defaults.height },
    get defaultMetadata() {
      return defaults.metadata;
    },
    ...builtinTraits[kind],
  };
}

export const builtinNodeTypes: readonly NodeTypeDefinition[] = builtinNodeKinds.map(builtinDefinition);

export const NodeTypeVersionStore = create<{ version: number }>(() => ({ version: 0 }));

const definitions = new Map<string, NodeTypeDefinition>();
const owners = new Map<string, string>();
let builtinsRegistered = false;
// Per type, how often its registration changed: a node view re-renders for its own type only,
// so a plug-in arriving on a large canvas redraws its own nodes, not every node.
const typeVersions = new Map<string, number>();
const touchType = (type: string) => typeVersions.set(type, (typeVersions.get(type) ?? 0) + 1);

/** Changes whenever the registration of `type` changes (registered, replaced, removed). */
export function nodeTypeVersion(type: string): number {
  return typeVersions.get(type) ?? 0;
}

function bumpVersion(): void {
  NodeTypeVersionStore.setState((s) => ({ version: s.version + 1 }));
}

let bumpQueued = false;
/**
 * One bump per frame for every change made meanwhile: plug-ins activating together re-render
 * the node views once, not once each. A window that draws no frames gets it after a short wait.
 */
export function queueNodeTypeVersionBump(): void {
  if (bumpQueued) return;
  bumpQueued = true;
  let frame = 0;
  const bump = () => {
    if (!bumpQueued) return;
    bumpQueued = false;
    clearTimeout(timer);
    if (frame && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
    bumpVersion();
  };
  const timer = setTimeout(bump, 100);
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(bump);
}

export interface RegistryChangeOptions {
  /** Leave the re-render to `queueNodeTypeVersionBump`. */
  queueBump?: boolean;
}

export function registerNodeTypes(list: readonly NodeTypeDefinition[], owner: string = builtinOwner, options: RegistryChangeOptions = {}): void {
  for (const definition of list) {
    // Map.set on an existing key keeps its place in the listing order.
    definitions.set(definition.type, definition);
    owners.set(definition.type, owner);
    touchType(definition.type);
  }
  if (options.queueBump) queueNodeTypeVersionBump();
  else bumpVersion();
}

/**
 * Removes the owner's types. A built-in type that the owner had replaced gets its built-in
 * definition back in its old place, so removing a plug-in never leaves the canvas without
 * its image or text kind.
 */
export function unregisterNodeTypes(owner: string, options: RegistryChangeOptions = {}): void {
  for (const [type, recorded] of [...owners]) {
    if (recorded !== owner) continue;
    touchType(type);
    if (builtinsRegistered && owner !== builtinOwner && isCanvasNodeType(type)) {
      definitions.set(type, builtinNodeTypes.find((d) => d.type === type) as NodeTypeDefinition);
      owners.set(type, builtinOwner);
    } else {
      definitions.delete(type);
      owners.delete(type);
    }
  }
  if (options.queueBump) queueNodeTypeVersionBump();
  else bumpVersion();
}

export function registerBuiltinNodeTypes(): void {
  if (builtinsRegistered) return;
  builtinsRegistered = true;
  registerNodeTypes(builtinNodeTypes, builtinOwner);
}

export function getNodeTypeDefinition(type: string): NodeTypeDefinition | undefined {
  return definitions.get(type);
}

export function getNodeTypeOwner(type: string): string {
  return owners.get(type) ?? builtinOwner;
}

export function listNodeTypeDefinitions(): NodeTypeDefinition[] {
  return [...definitions.values()];
}

export function hasNodeType(type: string): boolean {
  return definitions.has(type);
}

export function isBuiltinNodeType(type: string): boolean {
  return isCanvasNodeType(type);
}

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/** Defaults of a registered type; a plug-in's missing or broken fields take the fallback's. */
export function getRegisteredNodeDefaults(type: string): NodeDefaults {
  const definition = definitions.get(type);
  if (!definition) return fallbackNodeDefaults();
  const size = definition.defaultSize as Partial<NodeTypeDefinition['defaultSize']> | undefined;
  const metadata = definition.defaultMetadata;
  const title = definition.title;
  // The fallback's title is a translation: looked up only when the definition has none.
  const fallback = positive(size?.width) && positive(size?.height) && typeof title === 'string' && title ? undefined : fallbackNodeDefaults();
  return {
    width: positive(size?.width) ? size.width : fallback!.width,
    height: positive(size?.height) ? size.height : fallback!.height,
    title: typeof title === 'string' && title ? title : fallback!.title,
    metadata: metadata && typeof metadata === 'object' ? { ...metadata } : {},
  };
}
