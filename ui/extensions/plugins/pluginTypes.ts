// What a plug-in module provides and what the store keeps of an installed one.
import type { NodeTypeDefinition } from '../../canvas-model/nodeRegistry';

export interface PluginModule {
  id: string;
  name?: string;
  version?: string;
  description?: string;
  nodes: NodeTypeDefinition[];
  css?: string;
  setup?: (runtime: unknown) => unknown;
}

export interface PluginRecord {
  id: string;
  name: string;
  version: string;
  description?: string;
  url: string;
  source: string;
  sourceHash: string;
  enabled: boolean;
  official?: boolean;
  local?: boolean;
  installedAt: string;
}

export interface PluginStorageApi {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  remove(key: string): Promise<void>;
}
