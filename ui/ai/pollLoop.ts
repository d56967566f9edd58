// The one poll loop for video tasks: every caller waits 5,000 ms between polls and gives up after 360.
import { apiErrorText, RequestCanceledError } from './apiErrors';
import type { VideoPollResult, VideoResult } from './requestTypes';

export const videoPollIntervalMs = 5_000;
export const videoMaxPolls = 360;

export interface PollLoopOptions {
  signal?: AbortSignal;
  /** Whether an abort ends the wait between polls at once (otherwise it is seen before the next poll). */
  cancellableWait?: boolean;
  /** The error when the last poll is still pending. */
  timeoutError?: () => Error;
  /** Called after every pending poll with the number of polls so far. */
  onPending?: (polls: number) => void;
}

function wait(ms: number, signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done, { once: true });
  });
}

/** Polls until completed (the result), failed (its error text) or the poll budget is spent. */
export async function pollVideoUntilDone(poll: () => Promise<VideoPollResult>, options: PollLoopOptions = {}): Promise<VideoResult> {
  const { signal, cancellableWait = true } = options;
  for (let attempt = 0; attempt < videoMaxPolls; attempt += 1) {
    if (attempt > 0) await wait(videoPollIntervalMs, cancellableWait ? signal : undefined);
    if (signal?.aborted) throw new RequestCanceledError();
    const outcome = await poll();
    if (outcome.status === 'completed') return outcome.result;
    if (outcome.status === 'failed') throw new Error(outcome.error);
    options.onPending?.(attempt + 1);
  }
  throw options.timeoutError?.() ?? new Error(apiErrorText('videoTimeout', { provider: '' }));
}
