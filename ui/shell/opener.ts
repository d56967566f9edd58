import { invoke, isInDesktopShell } from './bridge';

/** Opens an address of the maker's site in the system browser. */
export function openUrlInBrowser(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}

/**
 * Opens a page outside the app: in the desktop shell through the system browser, in a plain
 * browser in a new window that gets neither an opener nor a referrer. Only web addresses go.
 */
export function openExternalPage(url: string): Promise<void> {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return Promise.reject(new Error(`not an address: ${url}`));
  }
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') return Promise.reject(new Error(`not a web address: ${url}`));
  if (isInDesktopShell()) return openUrlInBrowser(parsed.href);
  window.open(parsed.href, '_blank', 'noopener,noreferrer');
  return Promise.resolve();
}
