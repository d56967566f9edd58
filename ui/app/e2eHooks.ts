// Handles the end-to-end suite reaches from WebDriver. Inert unless the runtime settings file
// (which only a test build can replace) sets E2E_HOOKS to "1".
import { readRuntimeSetting } from './runtimeConfig';

declare global {
  interface Window {
    __velmoraE2E?: Record<string, unknown>;
  }
}

export function e2eHooksEnabled(): boolean {
  return readRuntimeSetting('E2E_HOOKS') === '1';
}

/** Makes `value` reachable as `window.__velmoraE2E[name]` when the hooks are on. */
export function registerE2EHook(name: string, value: unknown): void {
  if (typeof window === 'undefined' || !e2eHooksEnabled()) return;
  window.__velmoraE2E ??= {};
  window.__velmoraE2E[name] = value;
}
