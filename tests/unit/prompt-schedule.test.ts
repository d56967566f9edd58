// The prompt-source schedule against real servers: https collections through the host stand-in,
// plain-http ones through the page's fetch, time driven by fake clocks.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../../ui/app/i18n';
import { endlessBoardStores, openEndlessBoardDb } from '../../ui/canvas-model/db/endlessBoardDb';
import { readPromptCache, writePromptCache } from '../../ui/library/prompt-sources/promptCache';
import { startPromptSourceSchedule } from '../../ui/library/prompt-sources/promptSourceSchedule';
import { usePromptSourceStore } from '../../ui/library/prompt-sources/promptSourceStore';
import { sourceSignature } from '../../ui/library/prompt-sources/sourceSignature';
import type { PromptSource } from '../../ui/library/prompt-sources/types';
import { startKit, type Kit } from '../server-kit';
import { installKitHost, type KitHost } from './kit-host';

const realSetTimeout = globalThis.setTimeout;
const sleep = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));
async function until(check: () => boolean | Promise<boolean>, what: string) {
  for (let i = 0; i < 400; i += 1) {
    if (await check()) return;
    await sleep(25);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const list = [{ id: 'one', title: 'One', prompt: 'A quiet harbour', tags: ['sea'] }];
const minute = 60_000;

describe('prompt-source schedule against the kit', () => {
  let kit: Kit;
  let host: KitHost;
  let stop: () => void = () => undefined;
  const invalidate = vi.fn(() => Promise.resolve());

  const source = (id: string, url: string): PromptSource => ({ id, name: id, url, homepage: '', enabled: true, builtIn: false });
  const asked = (path: string) => kit.requests({ path }).length;

  beforeAll(async () => {
    kit = await startKit({ proxy: false });
    host = installKitHost(kit);
    await i18n.changeLanguage('en-US');
  });
  beforeEach(async () => {
    const db = await openEndlessBoardDb();
    await db.clear(endlessBoardStores.promptCache);
    invalidate.mockClear();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    kit.reset();
  });
  afterAll(async () => {
    host.uninstall();
    await kit.close();
  });

  it('at 30 minutes leaves alone a source that succeeded 29 minutes ago', async () => {
    const fresh = source('fresh', kit.url('/fresh.json'));
    const due = source('due', kit.plainUrl('/due.json'));
    kit.route({ path: '/fresh.json', answer: { json: list } });
    kit.route({ path: '/due.json', origin: kit.plainHttp!, answer: { json: list } });
    usePromptSourceStore.setState({ sources: [fresh, due], schedule: { intervalMinutes: 30, lastFetchedAt: '' } });
    const success = new Date(Date.now() - 29 * minute).toISOString();
    await writePromptCache({ sourceId: 'fresh', items: [], count: 0, fetchedAt: Date.parse(success), lastSuccessAt: success, lastError: '', signature: sourceSignature(fresh) });

    stop = startPromptSourceSchedule(30, invalidate);
    await until(() => invalidate.mock.calls.length === 1, 'the first tick');
    expect([asked('/fresh.json'), asked('/due.json')]).toEqual([0, 1]);
    expect(usePromptSourceStore.getState().schedule.lastFetchedAt).toBe(new Date().toISOString());
    expect((await readPromptCache('due'))?.count).toBe(1);

    // A minute later the fresh one is 30 minutes old and due; the other is not.
    await vi.advanceTimersByTimeAsync(minute);
    await until(() => invalidate.mock.calls.length === 2, 'the second tick');
    expect([asked('/fresh.json'), asked('/due.json')]).toEqual([1, 1]);
  });

  it('asks a failing source at every tick, and once it answers leaves it alone for the interval', async () => {
    kit.route({ path: '/flaky.json', answers: [{ status: 500, body: 'down' }, { status: 500, body: 'down' }, { json: list }] });
    usePromptSourceStore.setState({ sources: [source('flaky', kit.url('/flaky.json'))] });
    stop = startPromptSourceSchedule(30, invalidate);
    await until(async () => (await readPromptCache('flaky'))?.lastError === 'Failed to fetch “flaky”: Request failed (500)', 'the first failure');
    for (const expected of [2, 3]) {
      await vi.advanceTimersByTimeAsync(minute);
      await until(() => invalidate.mock.calls.length === expected, `tick ${expected}`);
      expect(asked('/flaky.json')).toBe(expected);
    }
    expect(await readPromptCache('flaky')).toMatchObject({ count: 1, lastError: '' });

    for (let i = 0; i < 29; i += 1) await vi.advanceTimersByTimeAsync(minute);
    await sleep(200);
    expect(asked('/flaky.json')).toBe(3);
    await vi.advanceTimersByTimeAsync(minute);
    await until(() => asked('/flaky.json') === 4, 'the ask after the interval');
  });

  it('runs nothing at interval 0', async () => {
    kit.route({ path: '/off.json', answer: { json: list } });
    usePromptSourceStore.setState({ sources: [source('off', kit.url('/off.json'))] });
    stop = startPromptSourceSchedule(0, invalidate);
    await vi.advanceTimersByTimeAsync(5 * minute);
    await sleep(200);
    expect(asked('/off.json')).toBe(0);
  });

  it('gives up on a silent source at the 60 s limit, and the next tick runs', async () => {
    kit.route({ path: '/silent.json', handler: () => undefined });
    usePromptSourceStore.setState({ sources: [source('silent', kit.url('/silent.json'))] });
    stop = startPromptSourceSchedule(30, invalidate);
    await until(() => asked('/silent.json') === 1, 'the first ask');
    await sleep(100);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(await readPromptCache('silent')).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    await until(async () => (await readPromptCache('silent'))?.lastError === 'Failed to fetch “silent”: No answer within 60 s', 'the time-out');
    await vi.advanceTimersByTimeAsync(minute);
    await until(() => asked('/silent.json') === 2, 'the next tick');
  });
});
