// Activation, install, update, enable, uninstall and start-up of plug-ins. Callers confirm an
// address with the user before they install or update from it.
import { t } from '../../app/i18n';
import { registerNodeTypes, unregisterNodeTypes, type NodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import { trustedFetch } from '../pluginGuard';
import { localPluginAddress, PluginAddressError, remotePluginAddress } from './pluginAddress';
import { enterPluginCode } from './pluginEvents';
import { importPluginModule, sha256Hex } from './pluginModules';
import { getPluginRuntime, injectPluginCss } from './pluginRuntime';
import { usePluginStore } from './pluginStore';
import type { PluginModule, PluginRecord } from './pluginTypes';

export const pluginCleanups = new Map<string, () => void>();

const pageAddress = () => (typeof location === 'undefined' ? 'http://localhost/' : location.href);
const isDefinition = (d: unknown): d is NodeTypeDefinition => !!d && typeof d === 'object' && typeof (d as NodeTypeDefinition).type === 'string' && (d as NodeTypeDefinition).type !== '';

/** Runs a held clean-up under the plug-in's name; its failure must not keep the rest from going. */
function runCleanup(id: string, cleanup: () => void) {
  try {
    enterPluginCode(id, 'cleanup', cleanup);
  } catch (error) {
    console.error(`[plugin] Clean-up failed: ${id}`, error);
  }
}

export function activatePlugin(module: PluginModule): void {
  const { id } = module;
  registerNodeTypes(module.nodes.filter(isDefinition), id, { queueBump: true });
  const held: Array<() => void> = [];
  if (typeof module.css === 'string' && module.css) held.push(injectPluginCss(module.css, id));
  if (typeof module.setup === 'function') {
    const setup = module.setup;
    let cleanup: unknown;
    try {
      cleanup = enterPluginCode(id, 'setup', () => setup(getPluginRuntime()));
    } catch (error) {
      // A failed set-up leaves nothing of the plug-in behind: its types and style go first.
      for (const undo of held) undo();
      unregisterNodeTypes(id, { queueBump: true });
      throw error;
    }
    if (typeof cleanup === 'function') held.push(cleanup as () => void);
  }
  if (held.length > 0) pluginCleanups.set(id, () => held.forEach((undo) => runCleanup(id, undo)));
}

export function deactivatePlugin(id: string): void {
  const cleanup = pluginCleanups.get(id);
  pluginCleanups.delete(id);
  cleanup?.();
  unregisterNodeTypes(id, { queueBump: true });
}

export function withCacheBust(url: string): string {
  return `${url}${url.includes('?') ? '&' : '?'}t=${Date.now()}`;
}

/** Module text from an allowed address: https, plain http on loopback, or the page's own origin. */
export async function fetchPluginSource(url: string): Promise<string> {
  if (!remotePluginAddress(url) && !localPluginAddress(url, pageAddress())) throw new PluginAddressError(url);
  const response = await trustedFetch(url, { credentials: 'omit', cache: 'no-store' });
  if (!response.ok) throw new Error(t('canvas.pluginErrors.downloadFailed', { status: response.status }));
  return response.text();
}

const recordFields = (module: PluginModule, url: string, source: string, sourceHash: string) => ({
  id: module.id,
  name: typeof module.name === 'string' && module.name ? module.name : module.id,
  version: typeof module.version === 'string' && module.version ? module.version : '0.0.0',
  description: typeof module.description === 'string' ? module.description : undefined,
  url,
  source,
  sourceHash,
});

export async function installPluginFromUrl(url: string, options: { official?: boolean; bustCache?: boolean } = {}): Promise<PluginModule> {
  const address = url.trim();
  const source = await fetchPluginSource(options.bustCache ? withCacheBust(address) : address);
  const module = await importPluginModule(source, address);
  deactivatePlugin(module.id);
  const sourceHash = await sha256Hex(source);
  // Written whole: an update loses `local` and whatever else the module no longer says.
  usePluginStore.getState().upsert({ ...recordFields(module, address, source, sourceHash), enabled: true, official: options.official });
  activatePlugin(module);
  return module;
}

export function updatePluginFromSource(record: PluginRecord): Promise<PluginModule> {
  return installPluginFromUrl(record.url, { official: record.official, bustCache: true });
}

/** The text a record runs: fresh from its address when local, else the stored text if unchanged. */
async function recordSource(record: PluginRecord): Promise<string> {
  if (record.local) return fetchPluginSource(withCacheBust(record.url));
  if (typeof record.sourceHash !== 'string' || typeof record.source !== 'string' || (await sha256Hex(record.source)) !== record.sourceHash) {
    throw new Error(t('canvas.pluginErrors.sourceChanged'));
  }
  return record.source;
}

/** Loads and activates a stored record (local ones fresh from their address). */
export async function loadEnabledRecord(record: PluginRecord): Promise<void> {
  const source = await recordSource(record);
  const module = await importPluginModule(source, record.id);
  activatePlugin(module);
}

export async function setPluginEnabled(record: PluginRecord, enabled: boolean): Promise<void> {
  // The flag goes first and stays after a failed load: the next start tries again.
  usePluginStore.getState().setEnabled(record.id, enabled);
  if (!enabled) {
    deactivatePlugin(record.id);
    return;
  }
  await loadEnabledRecord(record);
}

export function uninstallPlugin(id: string): void {
  deactivatePlugin(id);
  usePluginStore.getState().remove(id);
}

/** The addresses "/plugins/index.json" lists; null when there is none to use (silently). */
export async function fetchLocalPluginIndex(indexUrl = '/plugins/index.json'): Promise<unknown[] | null> {
  try {
    const response = await trustedFetch(new URL(indexUrl, pageAddress()).href, { cache: 'no-store' });
    if (!response.ok) return null;
    const listed: unknown = await response.json();
    return Array.isArray(listed) && listed.length > 0 ? listed : null;
  } catch {
    return null;
  }
}

/** `listing`: the index, when the caller fetched it already (it runs no plug-in code). */
export async function discoverLocalPlugins(indexUrl = '/plugins/index.json', listing?: Promise<unknown[] | null>): Promise<void> {
  const listed = await (listing ?? fetchLocalPluginIndex(indexUrl));
  if (!listed) return;
  await Promise.all(
    listed.map(async (entry) => {
      try {
        // Only the page's own origin: the asset table, which a plug-in cannot write to.
        const address = localPluginAddress(entry, pageAddress());
        if (!address) throw new PluginAddressError(String(entry));
        const store = usePluginStore.getState();
        if (store.plugins.some((p) => p.local && p.url === address && !p.enabled)) return;
        const source = await fetchPluginSource(withCacheBust(address));
        const module = await importPluginModule(source, address);
        const existing = usePluginStore.getState().plugins.find((p) => p.id === module.id);
        usePluginStore.getState().upsert({ ...recordFields(module, address, source, await sha256Hex(source)), enabled: existing?.enabled ?? false, local: true });
      } catch (error) {
        console.error(`[plugin] Failed to discover local plugin: ${String(entry)}`, error);
      }
    }),
  );
}
