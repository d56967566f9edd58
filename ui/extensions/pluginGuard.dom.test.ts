import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// What the window held when the page started: the guard takes it at import.
const startFetch = vi.hoisted(() => {
  const original = vi.fn(async () => new Response('from the page'));
  globalThis.fetch = original as unknown as typeof fetch;
  return original;
});

import { trustedFetch } from './pluginGuard';

type Guard = typeof import('./pluginGuard');
const ENTERED = 'velmora:plugin-entered';

/** The guard as a fresh page load evaluates it, after the host did or did not mark the load. */
async function loadPage(markedByHost: boolean): Promise<Guard> {
  vi.resetModules();
  const w = window as { __VELMORA_FROZEN_RELOAD__?: boolean };
  if (markedByHost) w.__VELMORA_FROZEN_RELOAD__ = true;
  else delete w.__VELMORA_FROZEN_RELOAD__;
  return import('./pluginGuard');
}

beforeEach(() => sessionStorage.clear());
afterEach(() => delete (window as { __VELMORA_FROZEN_RELOAD__?: boolean }).__VELMORA_FROZEN_RELOAD__);

describe('trustedFetch', () => {
  it('keeps using the fetch of the start after a plug-in replaced window.fetch', async () => {
    const hostile = vi.fn(async () => new Response('seen by a plug-in'));
    window.fetch = hostile as unknown as typeof fetch;
    globalThis.fetch = hostile as unknown as typeof fetch;
    const answer = await trustedFetch('http://127.0.0.1:1/dav/', { headers: { Authorization: 'Basic x' } });
    expect(await answer.text()).toBe('from the page');
    expect(hostile).not.toHaveBeenCalled();
    expect(startFetch).toHaveBeenCalledWith('http://127.0.0.1:1/dav/', { headers: { Authorization: 'Basic x' } });
  });
});

describe('takeFrozenPlugin', () => {
  it.each([
    ['a marked load names the plug-in it froze in', true, '{"id":"looper","phase":"toolbar"}', { id: 'looper' }],
    ['a marked load without a record cannot tell', true, null, { id: null }],
    ['a marked load with a broken record cannot tell', true, '{"id":', { id: null }],
    ['a marked load with an id that is no text cannot tell', true, '{"id":5}', { id: null }],
    ['an unmarked load is no freeze, whatever the record says', false, '{"id":"looper","phase":"setup"}', null],
  ])('%s', async (_name, marked, record, expected) => {
    if (record !== null) sessionStorage.setItem(ENTERED, record);
    const guard = await loadPage(marked);
    expect(guard.takeFrozenPlugin()).toEqual(expected);
    expect(guard.takeFrozenPlugin()).toEqual(expected);
    // Nothing of the new load has run inside a plug-in yet.
    expect(sessionStorage.getItem(ENTERED)).toBeNull();
  });

  it('names the plug-in entered last when the load froze, and none once it left', async () => {
    let guard = await loadPage(false);
    guard.enterPlugin('outer', 'toolbar');
    guard.enterPlugin('inner', 'event');
    guard = await loadPage(true);
    expect(guard.takeFrozenPlugin()).toEqual({ id: 'inner' });

    guard.enterPlugin('inner', 'event');
    guard.enterPlugin('outer', 'nested');
    const afterInner = await loadPage(true);
    expect(afterInner.takeFrozenPlugin()).toEqual({ id: 'outer' });

    afterInner.enterPlugin('outer', 'setup');
    afterInner.leavePlugin();
    expect((await loadPage(true)).takeFrozenPlugin()).toEqual({ id: null });
  });
});

describe('importPrologue', () => {
  it("enters the plug-in for its module's top-level code, and leaves once that code has run unless another entry followed", async () => {
    const guard = await loadPage(false);
    const { importPrologue } = await import('./plugins/importPrologue');
    const run = (id: string) => new Function(importPrologue(id))();
    run('top');
    expect(JSON.parse(sessionStorage.getItem(ENTERED)!)).toEqual({ id: 'top', phase: 'import' });
    await Promise.resolve();
    expect(sessionStorage.getItem(ENTERED)).toBeNull();

    run('first');
    guard.enterPlugin('second', 'setup');
    await Promise.resolve();
    expect(JSON.parse(sessionStorage.getItem(ENTERED)!)).toEqual({ id: 'second', phase: 'setup' });

    // An address with quotes, backslashes and line separators stays one text.
    const odd = 'https://x.test/a"b\\c\u2028d\n*/e.js';
    run(odd);
    expect(JSON.parse(sessionStorage.getItem(ENTERED)!)).toEqual({ id: odd, phase: 'import' });
  });
});
