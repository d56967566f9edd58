declare global {
  interface Window {
    __RUNTIME_CONFIG__?: Record<string, unknown>;
  }
}

/** The object "/config.js" leaves on the window; empty when the file did not run. */
export function runtimeConfig(): Record<string, unknown> {
  const value = typeof window === 'undefined' ? undefined : window.__RUNTIME_CONFIG__;
  return value && typeof value === 'object' ? value : {};
}

/** A runtime setting as trimmed text; anything that is not a non-blank text reads as "". */
export function readRuntimeSetting(key: string): string {
  const value = runtimeConfig()[key];
  return typeof value === 'string' ? value.trim() : '';
}
