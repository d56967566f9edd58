// The local agent service's address and token, and the canvas context published for it. This
// release opens no connection to that service and sends it nothing: connecting only records
// what the user asked for.
import { create } from 'zustand';

import { credentialStoreIsPersistent } from '../ai/aiConfigStore';
import { t } from '../app/i18n';
import { noteSaveFailure, noteSaveSuccess } from '../canvas-model/persist/saveNotice';
import { AGENT_TOKEN_SECRET, readSecret, writeSecret } from '../shell/secrets';

export const AGENT_URL_STORAGE_KEY = 'canvas-agent-url';
/** Where older versions kept the token in clear; moved into the credential store on start. */
export const LEGACY_AGENT_TOKEN_STORAGE_KEY = 'canvas-agent-token';
export const DEFAULT_AGENT_URL = 'http://127.0.0.1:17371';

/** What the canvas page publishes about the open canvas; its shape belongs to the canvas bridge. */
export type AgentCanvasContext = Record<string, unknown>;

export interface AgentStoreState {
  url: string;
  token: string;
  enabled: boolean;
  /** Nothing sets this in this release. */
  connected: boolean;
  silentConnect: boolean;
  fragmentBootstrap: boolean;
  activity: string;
  /** The last refusal, already translated; empty after a silent one. */
  connectError: string;
  canvasContext: AgentCanvasContext | null;
  connectAgent(options?: { silent?: boolean }): void;
  setCanvasContext(context: AgentCanvasContext | null): void;
}

/** The header connects silently on mount only when a token is kept and nothing is under way. */
export function shouldConnectOnMount(state: Pick<AgentStoreState, 'token' | 'enabled' | 'connected'>): boolean {
  return state.token.trim() !== '' && !state.enabled && !state.connected;
}

/** The address as connecting keeps it: trimmed, with one trailing "/" dropped. */
export function cleanAgentUrl(url: string): string {
  const trimmed = url.trim();
  return trimmed.endsWith('/') ? trimmed.slice(0, -1) : trimmed;
}

/** Only an absolute http or https address names an agent service. */
export function isAgentAddress(address: string): boolean {
  try {
    const { protocol } = new URL(address);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

function readItem(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function removeItem(storage: Storage | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch (error) {
    console.error('an old value could not be removed', key, error);
  }
}

export function createAgentStore(storage: Storage | undefined) {
  /** Token writes run one after another, so the last one asked for is the one kept. */
  let secretWrites: Promise<unknown> = Promise.resolve();
  const queueSecret = (op: () => Promise<void>): Promise<void> => {
    const next = secretWrites.catch(() => undefined).then(op);
    secretWrites = next;
    return next;
  };
  let tokenChosenMeanwhile = false;
  /** What the credential store holds, so connecting again with the same token asks nothing of it. */
  let keptToken: string | null = null;
  const keepToken = (token: string) =>
    queueSecret(async () => {
      if (token === keptToken) return;
      await writeSecret(AGENT_TOKEN_SECRET, token);
      keptToken = token;
    });

  const useStore = create<AgentStoreState>()((set, get) => ({
    url: readItem(storage, AGENT_URL_STORAGE_KEY) ?? DEFAULT_AGENT_URL,
    token: '',
    enabled: false,
    connected: false,
    silentConnect: false,
    fragmentBootstrap: false,
    activity: t('agent.state.ready'),
    connectError: '',
    canvasContext: null,
    connectAgent({ silent = false } = {}) {
      const url = cleanAgentUrl(get().url);
      const token = get().token.trim();
      const refusal = !url || !token ? 'agent.state.connectionRequired' : !isAgentAddress(url) ? 'agent.state.invalidUrl' : null;
      if (refusal) {
        set({ connectError: silent ? '' : t(refusal) });
        return;
      }
      try {
        storage?.setItem(AGENT_URL_STORAGE_KEY, url);
        noteSaveSuccess(AGENT_URL_STORAGE_KEY);
      } catch (error) {
        noteSaveFailure(AGENT_URL_STORAGE_KEY, error);
      }
      tokenChosenMeanwhile = true;
      keepToken(token).catch((error) => console.error('the agent token could not be kept', error));
      set({
        url,
        token,
        enabled: true,
        silentConnect: silent,
        fragmentBootstrap: false,
        activity: t('agent.status.connecting'),
        connectError: '',
      });
    },
    setCanvasContext(context) {
      set({ canvasContext: context });
    },
  }));

  const adoptToken = (token: string) => {
    // A token typed or connected with meanwhile is the user's newer choice.
    if (!tokenChosenMeanwhile && useStore.getState().token === '') useStore.setState({ token });
  };

  /**
   * The kept token, read once. An old token in clear storage moves into the credential store and
   * leaves the clear storage only once that store has surely kept it beyond this run.
   */
  const tokenLoaded: Promise<void> = (async () => {
    const legacy = readItem(storage, LEGACY_AGENT_TOKEN_STORAGE_KEY);
    let kept: string | null;
    try {
      kept = await readSecret(AGENT_TOKEN_SECRET);
    } catch (error) {
      console.error('the agent token could not be read', error);
      if (legacy) adoptToken(legacy);
      return;
    }
    if (kept) {
      keptToken ??= kept;
      adoptToken(kept);
      // The kept token wins; a stale copy in clear storage is only a leak.
      if (legacy !== null && credentialStoreIsPersistent()) removeItem(storage, LEGACY_AGENT_TOKEN_STORAGE_KEY);
      return;
    }
    if (!legacy) return;
    adoptToken(legacy);
    let moved = false;
    try {
      await queueSecret(async () => {
        if (tokenChosenMeanwhile) return;
        await writeSecret(AGENT_TOKEN_SECRET, legacy);
        keptToken = legacy;
        moved = true;
      });
    } catch (error) {
      console.error('the agent token could not be moved into the credential store', error);
    }
    if (moved && credentialStoreIsPersistent()) removeItem(storage, LEGACY_AGENT_TOKEN_STORAGE_KEY);
  })().catch((error) => console.error('the agent token could not be loaded', error));

  /** The header's silent connect on mount, once the kept token is known. */
  const connectOnMount = async (): Promise<void> => {
    await tokenLoaded;
    if (shouldConnectOnMount(useStore.getState())) useStore.getState().connectAgent({ silent: true });
  };

  return Object.assign(useStore, { tokenLoaded, connectOnMount });
}

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

export const useAgentStore = createAgentStore(pageStorage());
/** The page's agent store. */
export const AgentStore = useAgentStore;
