import { invoke } from './bridge';

/** Opens an address of the maker's site in the system browser. */
export function openUrlInBrowser(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}
