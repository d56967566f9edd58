import { vi } from 'vitest';

export type SecretArgs = { name: string; value?: string; memoryOnly?: boolean };

/** Installs a stand-in host bridge whose every command goes to the given function. */
export function installInvoke(fn: (cmd: string, args: SecretArgs) => Promise<unknown>) {
  const invoke = vi.fn(fn);
  (globalThis as unknown as { window: unknown }).window = {
    __VELMORA_BRIDGE__: { invoke, transformCallback: () => 1, unregisterCallback: () => {}, metadata: { currentWindow: { label: 'main' } } },
    __VELMORA_SHELL__: true,
  };
  return invoke;
}

/**
 * A host whose credential store keeps secrets in a map and says whether it keeps them beyond
 * this run (`persistent`). `kept` is that map, to seed and to inspect.
 */
export function installSecretBridge(persistent: boolean, kept = new Map<string, string>()) {
  const invoke = installInvoke(async (cmd, args) => {
    if (cmd === 'plugin:secret|set') kept.set(args.name, args.value ?? '');
    if (cmd === 'plugin:secret|delete') kept.delete(args.name);
    if (cmd === 'plugin:secret|get') return { value: kept.get(args.name) ?? null, persistent };
    return { persistent };
  });
  return { invoke, kept };
}
