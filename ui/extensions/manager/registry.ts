// The official registry file and version order.
import { t } from '../../app/i18n';
import { officialPluginRegistryUrl as builtRegistryUrl } from '../../app/deployment';
import { readRuntimeSetting } from '../../app/runtimeConfig';
import { trustedFetch } from '../pluginGuard';
import { requireRemotePluginAddress } from '../plugins/pluginAddress';

export interface PluginRegistryEntry {
  id: string;
  name: string;
  version: string;
  description: string;
  icon: string;
  url: string;
}

/** The registry's address: the build's, unless the runtime settings name another. */
export function officialPluginRegistryUrl(): string {
  return readRuntimeSetting('PLUGIN_REGISTRY_URL') || builtRegistryUrl;
}

const textOr = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);

/** The usable entries of a parsed registry file, in its order; `base` resolves relative entries. */
export function parsePluginRegistry(value: unknown, base: string): PluginRegistryEntry[] {
  const list = value && typeof value === 'object' && Array.isArray((value as { plugins?: unknown }).plugins) ? ((value as { plugins: unknown[] }).plugins) : [];
  return list.flatMap((entry) => {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) return [];
    const e = entry as Record<string, unknown>;
    const id = typeof e.id === 'string' ? e.id : '';
    const hasUrl = typeof e.url === 'string' && e.url !== '';
    const hasEntry = typeof e.entry === 'string' && e.entry !== '';
    if (!id || (!hasUrl && !hasEntry)) return [];
    let url: string;
    try {
      url = hasUrl ? (e.url as string) : new URL(e.entry as string, base).href;
    } catch {
      return [];
    }
    return [{ id, name: textOr(e.name, id), version: textOr(e.version, '0.0.0'), description: textOr(e.description, ''), icon: textOr(e.icon, ''), url }];
  });
}

export async function fetchPluginRegistry(address: string = officialPluginRegistryUrl()): Promise<PluginRegistryEntry[]> {
  const url = requireRemotePluginAddress(address);
  const response = await trustedFetch(url, { headers: { accept: 'application/json' }, credentials: 'omit', cache: 'no-store' });
  if (!response.ok) throw new Error(t('canvas.pluginErrors.registryFailed', { status: response.status }));
  const value: unknown = JSON.parse(await response.text());
  return parsePluginRegistry(value, url);
}

const part = (p: string | undefined) => {
  const digits = /^\d+/.exec(p ?? '');
  return digits ? Number(digits[0]) : 0;
};

export function compareVersions(a: string, b: string): number {
  const pa = String(a).split('.');
  const pb = String(b).split('.');
  for (let i = 0; i < 3; i++) {
    const d = part(pa[i]) - part(pb[i]);
    if (d !== 0) return d;
  }
  return 0;
}

export const isNewerVersion = (installed: string, offered: string) => compareVersions(offered, installed) > 0;
