// Session store states for page tests that need the gate open (or shut).
import type { AccountSession, SessionStoreApi } from './sessionStore';

export const testSession: AccountSession = {
  accessToken: 'at-test',
  refreshToken: 'rt-test',
  expiresAt: 0,
  user: { id: 7, email: 'ada@example.com', username: 'ada', balance: '12.5' },
  apiKey: '',
  apiKeys: [],
};

export function signIn(store: SessionStoreApi, session: AccountSession = testSession): void {
  store.setState({ initialized: true, loading: false, session });
}

export function signOut(store: SessionStoreApi): void {
  store.setState({ initialized: true, loading: false, session: null });
}
