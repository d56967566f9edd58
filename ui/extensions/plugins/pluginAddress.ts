// Where plug-in code and the registry may come from: https anywhere, plain http only from this
// computer (still confirmed by the user), and local discovery only from the page's own origin.
import { t } from '../../app/i18n';

export class PluginAddressError extends Error {
  constructor(readonly address: string) {
    super(t('canvas.pluginErrors.insecureAddress'));
    this.name = 'PluginAddressError';
  }
}

export function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  if (host === 'localhost' || host === '[::1]') return true;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/** The absolute address when plug-in code or a registry may be fetched from it; else null. */
export function remotePluginAddress(address: string): URL | null {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  if (url.username || url.password) return null;
  if (url.protocol === 'https:') return url;
  if (url.protocol === 'http:' && isLoopbackHost(url.hostname)) return url;
  return null;
}

/** Throws the refusal's own text unless the address passes `remotePluginAddress`. */
export function requireRemotePluginAddress(address: string): string {
  if (!remotePluginAddress(address)) throw new PluginAddressError(address);
  return address.trim();
}

/** A discovery entry resolved against the page; only addresses of the page's own origin count. */
export function localPluginAddress(entry: unknown, page: string): string | null {
  if (typeof entry !== 'string' || entry.trim() === '') return null;
  try {
    const base = new URL(page);
    const url = new URL(entry.trim(), base);
    // Compared by scheme and host: the origin of a custom scheme reads "null" for every address.
    return url.protocol === base.protocol && url.host === base.host && !url.username && !url.password ? url.href : null;
  } catch {
    return null;
  }
}
