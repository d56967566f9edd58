// The signed-in session. The saved record lives only in the platform's credential store and never
// holds the API keys: they come back from the account at every start and live in memory.
import { create } from 'zustand';

import { deleteSecret, readSecret, SESSION_SECRET, writeSecret } from '../shell/secrets';
import {
  createAccountClient,
  isTwoFactorChallenge,
  keyTextOf,
  type AccountClient,
  type AccountUser,
  type KeyModels,
  type TokenResponse,
  type TwoFactorChallenge,
} from './accountApi';
import { applyAccountChannels, type AiConfigTarget } from './accountChannels';

export interface AccountSession {
  accessToken: string;
  refreshToken: string;
  /** Milliseconds since the epoch; 0 when the service gave no lifetime. */
  expiresAt: number;
  user: AccountUser;
  apiKey: string;
  apiKeys: string[];
}

export interface SessionState {
  initialized: boolean;
  loading: boolean;
  syncingModels: boolean;
  syncingBalance: boolean;
  modelsSyncedAt: number;
  modelSyncError: string;
  session: AccountSession | null;
  initialize(): Promise<void>;
  /** Settles once the saved session has been read from the keyring, before it is checked with
   * the service; starts the initialization when it has not begun. */
  savedSessionRead(): Promise<void>;
  login(email: string, password: string): Promise<TokenResponse | TwoFactorChallenge>;
  completeTwoFactor(tempToken: string, code: string): Promise<void>;
  syncModels(): Promise<boolean>;
  refreshUser(): Promise<boolean>;
  logout(): Promise<void>;
}

/** Where the saved session is kept. */
export interface SessionVault {
  read(): Promise<string | null>;
  write(value: string): Promise<void>;
  remove(): Promise<void>;
}

export const sessionVault: SessionVault = {
  read: () => readSecret(SESSION_SECRET),
  write: (value) => writeSecret(SESSION_SECRET, value),
  remove: () => deleteSecret(SESSION_SECRET),
};

export interface SessionStoreDeps {
  client?: AccountClient;
  vault?: SessionVault;
  /** The AI configuration the account's channels are written into. */
  aiConfig?: AiConfigTarget;
  now?: () => number;
}

/**
 * Not a secret: tells the page document at the next start that a saved session may exist, so it
 * paints the gate's waiting screen instead of the sign-in form (ui/index.html).
 */
export const sessionHintKey = 'endless-board:session_saved';

function setSessionHint(saved: boolean): void {
  try {
    if (saved) localStorage.setItem(sessionHintKey, '1');
    else localStorage.removeItem(sessionHintKey);
  } catch {
    // Without storage the next start shows the sign-in form first; nothing else depends on it.
  }
}

/** Renew a token this close to its expiry at start. */
export const renewalMarginMs = 60_000;
export const defaultSyncErrorText = 'Unable to refresh Velmora channels and keys';
const defaultLifetimeSeconds = 3600;

export function parseSavedSession(text: string | null): AccountSession | null {
  if (!text) return null;
  try {
    const r = JSON.parse(text) as Partial<AccountSession> | null;
    if (!r || typeof r !== 'object' || typeof r.accessToken !== 'string' || !r.accessToken || !r.user || typeof r.user !== 'object') return null;
    return {
      accessToken: r.accessToken,
      refreshToken: typeof r.refreshToken === 'string' ? r.refreshToken : '',
      expiresAt: typeof r.expiresAt === 'number' && Number.isFinite(r.expiresAt) ? r.expiresAt : 0,
      user: r.user,
      apiKey: '',
      apiKeys: [],
    };
  } catch {
    return null;
  }
}

function keysOf(keyModels: readonly KeyModels[]): string[] {
  const out: string[] = [];
  for (const { key } of keyModels) {
    const text = keyTextOf(key);
    if (text && !out.includes(text)) out.push(text);
  }
  return out;
}

function withKeys(session: Omit<AccountSession, 'apiKey' | 'apiKeys'>, keyModels: readonly KeyModels[]): AccountSession {
  const apiKeys = keysOf(keyModels);
  return { ...session, apiKey: apiKeys[0] ?? '', apiKeys };
}

const lifetimeMs = (expiresIn: unknown) => (typeof expiresIn === 'number' && expiresIn > 0 ? expiresIn : defaultLifetimeSeconds) * 1000;

export function createSessionStore(deps: SessionStoreDeps = {}) {
  const client = deps.client ?? createAccountClient();
  const vault = deps.vault ?? sessionVault;
  const now = deps.now ?? Date.now;
  const applyChannels = (keyModels: readonly KeyModels[]) =>
    applyAccountChannels(keyModels, deps.aiConfig, client.transport.gatewayBaseUrl());
  // Keyring calls finish on the host in any order; queue them so the last one asked for wins.
  let vaultQueue: Promise<unknown> = Promise.resolve();
  const queued = (op: () => Promise<void>): Promise<void> => {
    const run = vaultQueue.then(op, op);
    vaultQueue = run.catch(() => undefined);
    return run;
  };
  const save = (session: AccountSession) =>
    queued(async () => {
      await vault.write(JSON.stringify({ ...session, apiKey: '', apiKeys: [] }));
      setSessionHint(true);
    });
  const forget = () =>
    queued(() => {
      setSessionHint(false);
      return vault.remove();
    });
  /** The access token being signed out: answers for it arriving meanwhile are dropped. */
  let leavingToken: string | undefined;
  let initializing: Promise<void> | undefined;
  let reading: Promise<unknown> | undefined;

  return create<SessionState>()((set, get) => {
    /** True when the session a request started with is still the current one. */
    const stillCurrent = (token: string) => token !== leavingToken && get().session?.accessToken === token;

    async function completeLogin(tokens: TokenResponse) {
      const keys = await client.loadAccountKeys(tokens.access_token, tokens.user?.id);
      const keyModels = await client.fetchModelsForKeys(keys);
      const session = withKeys(
        { accessToken: tokens.access_token, refreshToken: tokens.refresh_token ?? '', expiresAt: now() + lifetimeMs(tokens.expires_in), user: tokens.user },
        keyModels,
      );
      await save(session);
      applyChannels(keyModels);
      set({ session, loading: false, initialized: true, modelsSyncedAt: now(), modelSyncError: '' });
    }

    async function start() {
      set({ loading: true });
      let saved: AccountSession | null = null;
      try {
        const read = vault.read();
        reading = read.catch(() => undefined);
        saved = parseSavedSession(await read);
      } catch (error) {
        console.warn('saved session unread:', String(error));
        saved = null;
      }
      if (!saved) {
        setSessionHint(false);
        set({ initialized: true, loading: false, session: null });
        return;
      }
      try {
        let { accessToken, refreshToken, expiresAt } = saved;
        if (refreshToken && expiresAt && expiresAt - now() < renewalMarginMs) {
          const renewed = await client.refreshAccessToken(refreshToken);
          accessToken = renewed.access_token;
          refreshToken = renewed.refresh_token || refreshToken;
          expiresAt = now() + lifetimeMs(renewed.expires_in);
        }
        const user = await client.fetchCurrentUser(accessToken);
        const keys = await client.loadAccountKeys(accessToken, user?.id);
        const keyModels = await client.fetchModelsForKeys(keys);
        const session = withKeys({ accessToken, refreshToken, expiresAt, user }, keyModels);
        await save(session);
        applyChannels(keyModels);
        set({ initialized: true, loading: false, session, modelsSyncedAt: now(), modelSyncError: '' });
      } catch (error) {
        // Why the user has to sign in again (the error never carries a token).
        console.warn('saved session dropped:', String(error));
        await forget().catch(() => undefined);
        set({ initialized: true, loading: false, session: null, modelsSyncedAt: 0, modelSyncError: '' });
      }
    }

    return {
      initialized: false,
      loading: false,
      syncingModels: false,
      syncingBalance: false,
      modelsSyncedAt: 0,
      modelSyncError: '',
      session: null,

      initialize() {
        if (get().initialized) return Promise.resolve();
        initializing ??= start();
        return initializing;
      },

      savedSessionRead() {
        const started = get().initialize();
        return (reading ?? started).then(() => undefined);
      },

      async login(email, password) {
        set({ loading: true });
        try {
          const answer = await client.loginWithPassword(email, password);
          if (isTwoFactorChallenge(answer)) {
            set({ loading: false });
            return answer;
          }
          await completeLogin(answer);
          return answer;
        } catch (error) {
          set({ loading: false });
          throw error;
        }
      },

      async completeTwoFactor(tempToken, code) {
        set({ loading: true });
        try {
          await completeLogin(await client.completeTwoFactorLogin(tempToken, code));
        } catch (error) {
          set({ loading: false });
          throw error;
        }
      },

      async syncModels() {
        const current = get().session;
        if (!current?.accessToken || get().syncingModels) return false;
        const token = current.accessToken;
        set({ syncingModels: true, modelSyncError: '' });
        try {
          const [user, keys] = await Promise.all([client.fetchCurrentUser(token), client.loadAccountKeys(token, current.user?.id)]);
          const keyModels = await client.fetchModelsForKeys(keys);
          // Signed out (or in again) meanwhile: this answer belongs to a session that is gone.
          if (!stillCurrent(token)) {
            set({ syncingModels: false });
            return false;
          }
          const session = withKeys({ ...get().session!, user }, keyModels);
          await save(session);
          applyChannels(keyModels);
          set({ session, syncingModels: false, modelsSyncedAt: now(), modelSyncError: '' });
          return true;
        } catch (error) {
          const message = error instanceof Error && error.message ? error.message : defaultSyncErrorText;
          set({ syncingModels: false, modelSyncError: message });
          return false;
        }
      },

      async refreshUser() {
        const current = get().session;
        if (!current?.accessToken || get().syncingBalance) return false;
        const token = current.accessToken;
        set({ syncingBalance: true });
        try {
          const user = await client.fetchCurrentUser(token);
          if (!stillCurrent(token)) {
            set({ syncingBalance: false });
            return false;
          }
          const session = { ...get().session!, user };
          await save(session);
          set({ session, syncingBalance: false });
          return true;
        } catch {
          set({ syncingBalance: false });
          return false;
        }
      },

      async logout() {
        const current = get().session;
        leavingToken = current?.accessToken;
        if (current?.accessToken && current.refreshToken) {
          await client.logoutSession(current.accessToken, current.refreshToken).catch(() => undefined);
        }
        await forget().catch(() => undefined);
        applyChannels([]);
        set({ session: null, initialized: true, loading: false, syncingModels: false, syncingBalance: false, modelsSyncedAt: 0, modelSyncError: '' });
      },
    };
  });
}

export type SessionStoreApi = ReturnType<typeof createSessionStore>;

export const useSessionStore = createSessionStore();
export const SessionStore = useSessionStore;
