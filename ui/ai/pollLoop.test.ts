import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../app/i18n';
import { pollVideoUntilDone, videoMaxPolls, videoPollIntervalMs } from './pollLoop';
import type { VideoPollResult } from './requestTypes';

beforeAll(() => i18n.changeLanguage('en-US'));

describe('video poll loop', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const pending: VideoPollResult = { status: 'pending' };

  it('polls at once, then every 5,000 ms, and times out when the 360th poll is still pending', async () => {
    const times: number[] = [];
    const start = Date.now();
    const run = pollVideoUntilDone(async () => {
      times.push(Date.now() - start);
      return pending;
    });
    const outcome = run.catch((e: Error) => e);
    await vi.runAllTimersAsync();
    expect(((await outcome) as Error).message).toBe('video generation timed out. Try again later.');
    expect(times).toHaveLength(videoMaxPolls);
    expect(times.slice(0, 3)).toEqual([0, videoPollIntervalMs, 2 * videoPollIntervalMs]);
    expect(times.at(-1)).toBe(359 * videoPollIntervalMs);
  });

  it('returns the result of the poll that completes, and the error of one that fails', async () => {
    const answers: VideoPollResult[] = [pending, pending, { status: 'completed', result: { url: 'https://x/v.mp4', mimeType: 'video/mp4' } }];
    let calls = 0;
    const run = pollVideoUntilDone(async () => answers[calls++]);
    await vi.runAllTimersAsync();
    expect(await run).toEqual({ url: 'https://x/v.mp4', mimeType: 'video/mp4' });
    expect(calls).toBe(3);

    const failing = pollVideoUntilDone(async () => ({ status: 'failed', error: 'rejected by review' })).catch((e: Error) => e.message);
    expect(await failing).toBe('rejected by review');
  });

  it('ends a cancellable wait at once when the run is cancelled', async () => {
    const controller = new AbortController();
    let calls = 0;
    const run = pollVideoUntilDone(async () => (calls++, pending), { signal: controller.signal }).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(1_000);
    controller.abort();
    const error = (await run) as Error;
    expect([error.name, error.message, calls]).toEqual(['AbortError', 'Request canceled', 1]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a wait that cannot be cancelled runs out before the cancellation is seen, and no further poll is made', async () => {
    const controller = new AbortController();
    let calls = 0;
    let settled = false;
    const run = pollVideoUntilDone(async () => (calls++, pending), { signal: controller.signal, cancellableWait: false, timeoutError: () => new Error('mine') })
      .catch((e: Error) => e)
      .finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(1_000);
    controller.abort();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(videoPollIntervalMs);
    expect(((await run) as Error).name).toBe('AbortError');
    expect(calls).toBe(1);
  });

  it("uses the caller's timeout error", async () => {
    const run = pollVideoUntilDone(async () => pending, { timeoutError: () => new Error('studio timeout') }).catch((e: Error) => e.message);
    await vi.runAllTimersAsync();
    expect(await run).toBe('studio timeout');
  });
});
