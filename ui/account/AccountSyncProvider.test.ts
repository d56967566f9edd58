import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { startAccountSync } from './AccountSyncProvider';

describe('account sync triggers', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  function env() {
    const win = new EventTarget();
    const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState });
    return { win, doc, env: { window: win as unknown as Window, document: doc as unknown as Document } };
  }

  it('focus, visibility and the timer within 15 s cause one sync', () => {
    const sync = vi.fn();
    const { win, doc, env: e } = env();
    const stop = startAccountSync(sync, e);
    vi.advanceTimersByTime(290_000);
    win.dispatchEvent(new Event('focus'));
    expect(sync).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5_000);
    doc.dispatchEvent(new Event('visibilitychange'));
    vi.advanceTimersByTime(5_000); // the 300 s timer fires here
    expect(sync).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5_000);
    win.dispatchEvent(new Event('focus'));
    expect(sync).toHaveBeenCalledTimes(2);
    stop();
  });

  it('the timer syncs every 300 s; a hidden document does not; all stop on unmount', () => {
    const sync = vi.fn();
    const { win, doc, env: e } = env();
    const stop = startAccountSync(sync, e);
    doc.visibilityState = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(sync).not.toHaveBeenCalled();
    vi.advanceTimersByTime(600_000);
    expect(sync).toHaveBeenCalledTimes(2);
    stop();
    vi.advanceTimersByTime(600_000);
    win.dispatchEvent(new Event('focus'));
    doc.visibilityState = 'visible';
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(sync).toHaveBeenCalledTimes(2);
  });
});
