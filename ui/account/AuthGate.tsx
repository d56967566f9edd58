import { useEffect, type ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router-dom';

import { useThemeStore } from '../app/theme/themeStore';
import { useSessionStore } from './sessionStore';

export const gateWaitingText = '正在连接 Velmora…';

export function AuthWaitingScreen() {
  const dark = useThemeStore((s) => s.theme) === 'dark';
  return (
    <div
      role="status"
      data-testid="auth-waiting"
      className="flex h-dvh w-full items-center justify-center text-sm text-neutral-500"
      style={{ background: dark ? '#111313' : '#f6f7f8' }}
    >
      {gateWaitingText}
    </div>
  );
}

/** Keeps every route it wraps closed until a session exists. */
export function AuthGate({ children }: { children: ReactNode }) {
  const initialized = useSessionStore((s) => s.initialized);
  const loading = useSessionStore((s) => s.loading);
  const signedIn = useSessionStore((s) => s.session !== null);
  const { pathname } = useLocation();

  useEffect(() => {
    void useSessionStore.getState().initialize();
  }, []);

  if (!initialized || loading) return <AuthWaitingScreen />;
  // The waiting screen stays until the sign-in page replaces it, so no empty frame shows between.
  if (!signedIn)
    return (
      <>
        <AuthWaitingScreen />
        <Navigate to="/login" replace state={{ from: pathname }} />
      </>
    );
  return <>{children}</>;
}
