// Turning module text into a checked plug-in module, and the hash that keeps stored text honest.
import { t } from '../../app/i18n';
import { enterPluginCode, importPrologue } from './pluginEvents';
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

/** The text a module runs as: after the prologue, on the module's own first line (a hashbang stays first). */
function withPrologue(source: string, prologue: string): string {
  if (!prologue) return source;
  const hashbang = /^#![^\n]*\n?/.exec(source)?.[0] ?? '';
  return hashbang + prologue + source.slice(hashbang.length);
}

/**
 * Runs the module's code and returns its checked module (default export, else "plugin"). With
 * `owner` (the plug-in's id or address), its top-level code and its factory run entered under it.
 */
export async function importPluginModule(source: string, owner?: string): Promise<PluginModule> {
  // Modules may reach the runtime through the window as they load.
  getPluginRuntime();
  await beforeImport();
  const ns = await importer(owner === undefined ? source : withPrologue(source, importPrologue(owner)));
  let value: unknown = 'default' in ns && ns.default !== undefined ? ns.default : ns.plugin;
  if (typeof value === 'function') {
    const factory = value as (r: unknown) => unknown;
    const call = () => factory(getPluginRuntime());
    value = owner === undefined ? call() : enterPluginCode(owner, 'import', call);
  }
  return validatePluginModule(value);
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
