import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  continueWithoutKeyring,
  KEYRING_WAIT_NOTICE_MS,
  onCredentialStoreUnavailable,
  onKeyringWait,
  readSecret,
  resetCredentialNoticeForTests,
  SESSION_SECRET,
  writeSecret,
} from './secrets';
import { installInvoke, installSecretBridge } from '../test-setup/secretBridge';

function installBridge(persistent: boolean) {
  return installSecretBridge(persistent).invoke;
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

describe('a keyring that does not answer', () => {
  beforeEach(() => {
    resetCredentialNoticeForTests();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  /** A bridge whose keyring calls hang; memory-only calls answer at once. */
  function hangingBridge() {
    const memory = new Map<string, string>();
    return installInvoke(async (cmd, args) => {
      if (!args.memoryOnly) return new Promise(() => {});
      if (cmd === 'plugin:secret|set') memory.set(args.name, args.value ?? '');
      if (cmd === 'plugin:secret|get') return { value: memory.get(args.name) ?? null, persistent: false };
      return { persistent: false };
    });
  }

  it('says so after a few seconds and goes on without it when asked', async () => {
    const invoke = hangingBridge();
    const seen: boolean[] = [];
    onKeyringWait((w) => seen.push(w));
    let written = false;
    void writeSecret(SESSION_SECRET, 'session').then(() => (written = true));
    await vi.advanceTimersByTimeAsync(KEYRING_WAIT_NOTICE_MS - 100);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(seen).toEqual([true]);
    expect(written).toBe(false);

    continueWithoutKeyring();
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toBe(true);
    expect(seen).toEqual([true, false]);
    expect(invoke).toHaveBeenLastCalledWith('plugin:secret|set', { name: SESSION_SECRET, value: 'session', memoryOnly: true }, undefined);

    // Kept for this run: the next write of the sign-in does not wait for the keyring again.
    let again = false;
    void writeSecret(SESSION_SECRET, 'renewed').then(() => (again = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(again).toBe(true);
  });

  it('stays quiet when the keyring answers in time', async () => {
    const invoke = installInvoke(async (cmd) => {
      await new Promise((r) => setTimeout(r, 1000));
      return cmd === 'plugin:secret|get' ? { value: 'v', persistent: true } : { persistent: true };
    });
    const seen: boolean[] = [];
    onKeyringWait((w) => seen.push(w));
    const read = readSecret(SESSION_SECRET);
    await vi.advanceTimersByTimeAsync(KEYRING_WAIT_NOTICE_MS * 2);
    expect(await read).toBe('v');
    expect(seen).toEqual([]);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
