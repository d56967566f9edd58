// Turning module text into a checked plug-in module, and the hash that keeps stored text honest.
import { t } from '../../app/i18n';
import { getPluginRuntime } from './pluginRuntime';
import type { PluginModule } from './pluginTypes';

/** Evaluates module text and resolves to its namespace. */
export type ModuleImporter = (source: string) => Promise<Record<string, unknown>>;

/** The page's importer: a blob URL of the text, imported as a module and always revoked. */
export const blobImporter: ModuleImporter = async (source) => {
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    return (await import(/* @vite-ignore */ url)) as Record<string, unknown>;
  } finally {
    URL.revokeObjectURL(url);
  }
};

let importer: ModuleImporter = blobImporter;
/** Tests evaluate modules another way (Node cannot import blob URLs). */
export function setModuleImporter(next: ModuleImporter): void {
  importer = next;
}

// Every import waits for this, the start-up's and an install's alike: no plug-in code runs while
// the page's own secret reads are still open.
let beforeImport: () => Promise<void> = () => Promise.resolve();
export function setImportGate(gate: () => Promise<void>): void {
  beforeImport = gate;
}

export function validatePluginModule(value: unknown): PluginModule {
  if (value === null || typeof value !== 'object') throw new Error(t('canvas.pluginErrors.invalidExport'));
  const m = value as Partial<PluginModule>;
  if (typeof m.id !== 'string' || m.id === '' || !Array.isArray(m.nodes) || m.nodes.length === 0) throw new Error(t('canvas.pluginErrors.missingFields'));
  return m as PluginModule;
}

/** Runs the module's code and returns its checked module (default export, else "plugin"). */
export async function importPluginModule(source: string, enter: <T>(run: () => T) => T = (run) => run()): Promise<PluginModule> {
  // Modules may reach the runtime through the window as they load.
  getPluginRuntime();
  await beforeImport();
  const ns = await importer(source);
  let value: unknown = 'default' in ns && ns.default !== undefined ? ns.default : ns.plugin;
  if (typeof value === 'function') value = enter(() => (value as (r: unknown) => unknown)(getPluginRuntime()));
  return validatePluginModule(value);
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
