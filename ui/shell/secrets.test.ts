import { beforeEach, describe, expect, it, vi } from 'vitest';

import { onCredentialStoreUnavailable, readSecret, resetCredentialNoticeForTests, SESSION_SECRET, writeSecret } from './secrets';

function installBridge(persistent: boolean) {
  const store = new Map<string, string>();
  const invoke = vi.fn(async (cmd: string, args: { name: string; value?: string }) => {
    if (cmd === 'plugin:secret|set') store.set(args.name, args.value ?? '');
    if (cmd === 'plugin:secret|get') return { value: store.get(args.name) ?? null, persistent };
    return { persistent };
  });
  (globalThis as unknown as { window: unknown }).window = {
    __VELMORA_BRIDGE__: { invoke, transformCallback: () => 1, unregisterCallback: () => {}, metadata: { currentWindow: { label: 'main' } } },
    __VELMORA_SHELL__: true,
  };
  return invoke;
}

describe('credential store wrapper', () => {
  beforeEach(() => resetCredentialNoticeForTests());

  it('round-trips through the host and stays quiet while the keyring works', async () => {
    installBridge(true);
    const heard = vi.fn();
    onCredentialStoreUnavailable(heard);
    await writeSecret(SESSION_SECRET, 'token');
    expect(await readSecret(SESSION_SECRET)).toBe('token');
    expect(heard).not.toHaveBeenCalled();
  });

  it('tells its listeners once when secrets live in memory only, and late listeners too', async () => {
    installBridge(false);
    const first = vi.fn();
    onCredentialStoreUnavailable(first);
    await writeSecret(SESSION_SECRET, 'a');
    await writeSecret(SESSION_SECRET, 'b');
    await readSecret(SESSION_SECRET);
    expect(first).toHaveBeenCalledTimes(1);
    const late = vi.fn();
    onCredentialStoreUnavailable(late);
    expect(late).toHaveBeenCalledTimes(1);
  });
});
