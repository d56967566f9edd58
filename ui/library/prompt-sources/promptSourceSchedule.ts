// Keeps the enabled sources fresh while the page is open: a tick at once, then every minute,
// never two ticks at once.
import { useEffect } from 'react';

import { queryClient } from '../../app/queryClient';
import { invalidatePromptQueries } from './invalidatePromptQueries';
import { usePromptSourceStore } from './promptSourceStore';
import { promptScheduleTickMs } from './types';

/** Starts the cycle for one interval; returns the function that stops it. */
export function startPromptSourceSchedule(intervalMinutes: number, invalidate: () => Promise<void> = () => invalidatePromptQueries(queryClient)): () => void {
  if (!(intervalMinutes > 0)) return () => undefined;
  let running = false;
  let stopped = false;
  const tick = async () => {
    if (running || stopped) return;
    running = true;
    try {
      // The refresh code loads with the first tick, outside the page's first chunk.
      const { refreshStalePromptSources } = await import('./refreshPromptSource');
      const summary = await refreshStalePromptSources(intervalMinutes * 60_000);
      if (summary.results.length > 0 && !stopped) {
        usePromptSourceStore.getState().updateSchedule('lastFetchedAt', new Date().toISOString());
        await invalidate();
      }
    } catch {
      // The next tick tries again.
    } finally {
      running = false;
    }
  };
  void tick();
  const timer = setInterval(() => void tick(), promptScheduleTickMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}

/** Runs the schedule while mounted; a new interval restarts it with a tick at once. */
export function runPromptSourceSchedule(): void {
  const intervalMinutes = usePromptSourceStore((s) => s.schedule.intervalMinutes);
  useEffect(() => startPromptSourceSchedule(intervalMinutes), [intervalMinutes]);
}
