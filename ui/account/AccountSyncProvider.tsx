// Keeps the account's channels fresh: on focus, on becoming visible and on a timer, but never
// more than one sync per throttle window.
import { useEffect, type ReactNode } from 'react';

import { runPromptSourceSchedule } from '../library/prompt-sources/promptSourceSchedule';
import { useSessionStore } from './sessionStore';

export const syncIntervalMs = 300_000;
export const syncThrottleMs = 15_000;

export interface SyncEnvironment {
  window: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  now?: () => number;
}

/** Wires the triggers; returns the function that removes them all. */
export function startAccountSync(syncModels: () => unknown, env: SyncEnvironment): () => void {
  const now = env.now ?? Date.now;
  let lastRun: number | undefined;
  const trigger = () => {
    const at = now();
    if (lastRun !== undefined && at - lastRun < syncThrottleMs) return;
    lastRun = at;
    void Promise.resolve(syncModels()).catch(() => undefined);
  };
  const onVisibility = () => {
    if (env.document.visibilityState === 'visible') trigger();
  };
  env.window.addEventListener('focus', trigger);
  env.document.addEventListener('visibilitychange', onVisibility);
  const timer = setInterval(trigger, syncIntervalMs);
  return () => {
    env.window.removeEventListener('focus', trigger);
    env.document.removeEventListener('visibilitychange', onVisibility);
    clearInterval(timer);
  };
}

export function AccountSyncProvider({ children }: { children?: ReactNode }) {
  useEffect(() => startAccountSync(() => useSessionStore.getState().syncModels(), { window, document }), []);
  runPromptSourceSchedule();
  return <>{children}</>;
}
