import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { noteSaveSuccess, setSaveFailureNotice } from '../canvas-model/persist/saveNotice';
import { AGENT_TOKEN_SECRET, resetCredentialNoticeForTests } from '../shell/secrets';
import { MemoryStorage } from '../test-setup/memoryStorage';
import { installInvoke, installSecretBridge } from '../test-setup/secretBridge';
import {
  AGENT_URL_STORAGE_KEY,
  createAgentStore,
  DEFAULT_AGENT_URL,
  LEGACY_AGENT_TOKEN_STORAGE_KEY,
  shouldConnectOnMount,
} from './agentStore';

const connectionRequired = '请填写 Local URL 和 Connect token';
const invalidUrl = 'Local URL 格式不正确';

let fetchSpy: ReturnType<typeof vi.fn>;
let socketSpy: ReturnType<typeof vi.fn>;

beforeEach(() => {
  resetCredentialNoticeForTests();
  fetchSpy = vi.fn(() => Promise.reject(new Error('no network in this test')));
  vi.stubGlobal('fetch', fetchSpy);
  socketSpy = vi.fn();
  vi.stubGlobal('WebSocket', socketSpy);
  vi.stubGlobal('EventSource', socketSpy);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Every host command the store sent is a credential-store call; nothing went anywhere else. */
function expectOnlySecretCalls(invoke: ReturnType<typeof installSecretBridge>['invoke']) {
  for (const [cmd] of invoke.mock.calls) expect(cmd).toMatch(/^plugin:secret\|/);
  expect(fetchSpy).not.toHaveBeenCalled();
  expect(socketSpy).not.toHaveBeenCalled();
}

describe('connectAgent', () => {
  it.each([
    {
      label: 'a trailing "/" and spaced token, silently',
      url: ' http://127.0.0.1:17371/ ',
      token: '  tok  ',
      silent: true,
      expected: { url: 'http://127.0.0.1:17371', token: 'tok', enabled: true, silentConnect: true, connectError: '', activity: '连接中' },
      storedUrl: 'http://127.0.0.1:17371',
    },
    {
      label: 'an https address, aloud',
      url: 'https://agent.local:9000',
      token: 'tok',
      silent: false,
      expected: { url: 'https://agent.local:9000', enabled: true, silentConnect: false, connectError: '' },
      storedUrl: 'https://agent.local:9000',
    },
    {
      label: 'an ftp address, aloud',
      url: 'ftp://127.0.0.1:17371',
      token: 'tok',
      silent: false,
      expected: { url: 'ftp://127.0.0.1:17371', enabled: false, connectError: invalidUrl, activity: '就绪' },
      storedUrl: null,
    },
    { label: 'an ftp address, silently', url: 'ftp://127.0.0.1:17371', token: 'tok', silent: true, expected: { enabled: false, connectError: '' }, storedUrl: null },
    { label: 'no absolute address', url: '127.0.0.1:17371', token: 'tok', silent: false, expected: { enabled: false, connectError: invalidUrl }, storedUrl: null },
    { label: 'a blank token', url: DEFAULT_AGENT_URL, token: '   ', silent: false, expected: { enabled: false, connectError: connectionRequired }, storedUrl: null },
    { label: 'only a "/" for address', url: ' / ', token: 'tok', silent: false, expected: { enabled: false, connectError: connectionRequired }, storedUrl: null },
  ])('$label', async ({ url, token, silent, expected, storedUrl }) => {
    const { invoke, kept } = installSecretBridge(true);
    const storage = new MemoryStorage();
    const store = createAgentStore(storage);
    await store.tokenLoaded;
    store.setState({ url, token });
    store.getState().connectAgent({ silent });
    expect(store.getState()).toMatchObject({ ...expected, connected: false, fragmentBootstrap: false });
    expect(storage.getItem(AGENT_URL_STORAGE_KEY)).toBe(storedUrl);
    await vi.waitFor(() => expect(kept.get(AGENT_TOKEN_SECRET)).toBe(storedUrl ? 'tok' : undefined));
    expectOnlySecretCalls(invoke);
  });

  it('connects for this run when the address cannot be kept, and says the save failed', async () => {
    installSecretBridge(true);
    const notices: string[] = [];
    setSaveFailureNotice((text) => notices.push(text));
    const storage = new MemoryStorage();
    storage.failWrites = true;
    const store = createAgentStore(storage);
    store.setState({ token: 'tok' });
    store.getState().connectAgent();
    expect(store.getState()).toMatchObject({ url: DEFAULT_AGENT_URL, enabled: true, connectError: '' });
    expect(notices).toEqual(['更改未能保存，将在下次更改时重试。']);
    setSaveFailureNotice(null);
    noteSaveSuccess(AGENT_URL_STORAGE_KEY);
  });

  it('starts from the stored address, else the loopback default', async () => {
    installSecretBridge(true);
    const storage = new MemoryStorage();
    expect(createAgentStore(storage).getState().url).toBe(DEFAULT_AGENT_URL);
    storage.setItem(AGENT_URL_STORAGE_KEY, 'http://localhost:4000');
    expect(createAgentStore(storage).getState()).toMatchObject({ url: 'http://localhost:4000', token: '', enabled: false, activity: '就绪' });
  });
});

describe('the header connects on mount', () => {
  it.each([
    [{ token: 'tok', enabled: false, connected: false }, true],
    [{ token: '  ', enabled: false, connected: false }, false],
    [{ token: 'tok', enabled: true, connected: false }, false],
    [{ token: 'tok', enabled: false, connected: true }, false],
  ])('%o → %s', (state, expected) => {
    expect(shouldConnectOnMount(state)).toBe(expected);
  });

  it('silently, once the kept token is known, and only once', async () => {
    const { invoke } = installSecretBridge(true, new Map([[AGENT_TOKEN_SECRET, 'kept']]));
    const store = createAgentStore(new MemoryStorage());
    await store.connectOnMount();
    expect(store.getState()).toMatchObject({ token: 'kept', enabled: true, silentConnect: true, connectError: '' });
    await store.connectOnMount();
    // The same token is not written back to the keyring.
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:secret|set')).toEqual([]);
    expectOnlySecretCalls(invoke);
  });

  it('not at all without a kept token', async () => {
    installSecretBridge(true);
    const store = createAgentStore(new MemoryStorage());
    await store.connectOnMount();
    expect(store.getState()).toMatchObject({ token: '', enabled: false, connectError: '' });
  });
});

describe('a token kept in clear storage by an older version', () => {
  const legacyStorage = () => {
    const storage = new MemoryStorage();
    storage.setItem(LEGACY_AGENT_TOKEN_STORAGE_KEY, 'old-token');
    return storage;
  };

  it('moves into a lasting credential store and then leaves clear storage', async () => {
    const storage = legacyStorage();
    let release: () => void = () => {};
    const kept = new Map<string, string>();
    installInvoke(async (cmd, args) => {
      if (cmd === 'plugin:secret|get') return { value: kept.get(args.name) ?? null, persistent: true };
      if (cmd === 'plugin:secret|set') {
        await new Promise<void>((r) => (release = r));
        kept.set(args.name, args.value ?? '');
      }
      return { persistent: true };
    });
    const store = createAgentStore(storage);
    await vi.waitFor(() => expect(store.getState().token).toBe('old-token'));
    // While the write is under way the only copy stays where it was.
    expect(storage.getItem(LEGACY_AGENT_TOKEN_STORAGE_KEY)).toBe('old-token');
    release();
    await store.tokenLoaded;
    expect(kept.get(AGENT_TOKEN_SECRET)).toBe('old-token');
    expect(storage.getItem(LEGACY_AGENT_TOKEN_STORAGE_KEY)).toBeNull();
  });

  it.each([
    { label: 'stays where it was when the credential store keeps it for this run only', persistent: false, held: null, token: 'old-token', legacy: 'old-token' },
    { label: 'gives way to a token a lasting credential store holds, and the stale copy goes', persistent: true, held: 'kept', token: 'kept', legacy: null },
    { label: 'gives way to a token held for this run only, and stays', persistent: false, held: 'kept', token: 'kept', legacy: 'old-token' },
  ])('$label', async ({ persistent, held, token, legacy }) => {
    const storage = legacyStorage();
    const { kept } = installSecretBridge(persistent, new Map(held ? [[AGENT_TOKEN_SECRET, held]] : []));
    const store = createAgentStore(storage);
    await store.tokenLoaded;
    expect(kept.get(AGENT_TOKEN_SECRET)).toBe(token);
    expect(store.getState().token).toBe(token);
    expect(storage.getItem(LEGACY_AGENT_TOKEN_STORAGE_KEY)).toBe(legacy);
  });

  it('stays where it was when the write fails, and serves this run', async () => {
    const storage = legacyStorage();
    installInvoke(async (cmd) => {
      if (cmd === 'plugin:secret|set') throw 'keyring locked';
      return { value: null, persistent: true };
    });
    const store = createAgentStore(storage);
    await store.tokenLoaded;
    expect(store.getState().token).toBe('old-token');
    expect(storage.getItem(LEGACY_AGENT_TOKEN_STORAGE_KEY)).toBe('old-token');
  });

  it('does not overwrite a token connected with while the move waited', async () => {
    const storage = legacyStorage();
    const { kept } = installSecretBridge(true);
    const store = createAgentStore(storage);
    store.setState({ token: 'typed' });
    store.getState().connectAgent();
    await store.tokenLoaded;
    expect(store.getState().token).toBe('typed');
    await vi.waitFor(() => expect(kept.get(AGENT_TOKEN_SECRET)).toBe('typed'));
  });
});

describe('setCanvasContext', () => {
  it('publishes the canvas context and withdraws it', () => {
    installSecretBridge(true);
    const store = createAgentStore(new MemoryStorage());
    store.getState().setCanvasContext({ projectId: 'p1' });
    expect(store.getState().canvasContext).toEqual({ projectId: 'p1' });
    store.getState().setCanvasContext(null);
    expect(store.getState().canvasContext).toBeNull();
  });
});
