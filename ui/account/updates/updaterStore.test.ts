import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { channelIdOf, installFakeBridge } from '../../test-setup/fakeBridge';
import { formatUpdateSize, resetUpdaterForTests, updaterErrorMessage, useUpdaterStore } from './updaterStore';

describe('formatUpdateSize', () => {
  it.each([
    [0, ''],
    [512, '1 KB'],
    [1023 * 1024, '1023 KB'],
    [1_048_576, '1.0 MB'],
    [5 * 1_048_576 + 300_000, '5.3 MB'],
  ])('%d bytes → %s', (bytes, text) => expect(formatUpdateSize(bytes)).toBe(text));
});

describe('updaterErrorMessage', () => {
  it.each([
    [new Error('  bad signature  '), 'bad signature'],
    [{ message: 'from an object' }, 'from an object'],
    [{ message: '   ' }, 'Unknown updater error'],
    ['  plain text ', 'plain text'],
    ['', 'Unknown updater error'],
    [undefined, 'Unknown updater error'],
    [42, 'Unknown updater error'],
  ])('%j → %s', (error, text) => expect(updaterErrorMessage(error)).toBe(text));
});

const offer = (rid: number, body = ' notes \n') => ({ rid, currentVersion: '0.1.3', version: '0.2.0', body, rawJson: {} });

type Pending = { resolve(v: unknown): void; reject(e: unknown): void };

/** A host whose check and install calls wait until the test answers them. */
function host() {
  const checks: Pending[] = [];
  const installs: (Pending & { channel: number })[] = [];
  const closed: number[] = [];
  const fake = installFakeBridge((cmd, args) => {
    if (cmd === 'plugin:updater|check') return new Promise((resolve, reject) => checks.push({ resolve, reject }));
    if (cmd === 'plugin:updater|download_and_install')
      return new Promise((resolve, reject) => installs.push({ resolve, reject, channel: channelIdOf(args.onEvent) }));
    if (cmd === 'plugin:resources|close') closed.push(args.rid as number);
    return null;
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { fake, checks, installs, closed, flush };
}

describe('UpdaterStore', () => {
  beforeEach(() => resetUpdaterForTests());
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('does nothing outside the desktop shell', async () => {
    (globalThis as unknown as { window: unknown }).window = {};
    expect(await useUpdaterStore.getState().checkForUpdates(true)).toBe(false);
    expect(useUpdaterStore.getState()).toMatchObject({ open: false, status: 'idle' });
  });

  it('a press during the silent check opens the dialog on that check and shares its result', async () => {
    const h = host();
    const silent = useUpdaterStore.getState().checkForUpdates(false);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'checking', open: false });
    const pressed = useUpdaterStore.getState().checkForUpdates(true);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'checking', open: true });
    expect(h.checks).toHaveLength(1);
    h.checks[0].resolve(offer(7));
    expect(await silent).toBe(true);
    expect(await pressed).toBe(true);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'available', latestVersion: '0.2.0', notes: 'notes' });
  });

  it('a silent check with no update shows nothing; the button then opens the up-to-date panel', async () => {
    const h = host();
    const silent = useUpdaterStore.getState().checkForUpdates(false);
    h.checks[0].resolve(null);
    expect(await silent).toBe(false);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'upToDate', open: false });
    const pressed = useUpdaterStore.getState().checkForUpdates(true);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'checking', open: true });
    h.checks[1].resolve(null);
    expect(await pressed).toBe(false);
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'upToDate', open: true });
  });

  it('a failed silent check stays closed; a failed check from the button opens the error panel', async () => {
    const h = host();
    const silent = useUpdaterStore.getState().checkForUpdates(false);
    h.checks[0].reject('Could not fetch a valid release JSON from the remote');
    await silent;
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'error', open: false });
    const pressed = useUpdaterStore.getState().checkForUpdates(true);
    h.checks[1].reject('  ');
    await pressed;
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'error', open: true, error: 'Unknown updater error' });
  });

  it('a second check closes the handle of the first offer', async () => {
    const h = host();
    const first = useUpdaterStore.getState().checkForUpdates(false);
    h.checks[0].resolve(offer(3));
    await first;
    const second = useUpdaterStore.getState().checkForUpdates(true);
    h.checks[1].resolve(offer(4));
    await second;
    await h.flush();
    expect(h.closed).toEqual([3]);
    expect(useUpdaterStore.getState().update?.rid).toBe(4);
  });

  async function offered() {
    const h = host();
    const check = useUpdaterStore.getState().checkForUpdates(false);
    h.checks[0].resolve(offer(9, ''));
    await check;
    return h;
  }

  it('counts progress from channel messages delivered out of order, and starts one download for two presses', async () => {
    const h = await offered();
    expect(useUpdaterStore.getState().notes).toBe('');
    void useUpdaterStore.getState().downloadAndInstall();
    void useUpdaterStore.getState().downloadAndInstall();
    await h.flush();
    expect(h.installs).toHaveLength(1);
    // A check cannot start while downloading.
    expect(await useUpdaterStore.getState().checkForUpdates(true)).toBe(false);
    expect(h.checks).toHaveLength(1);
    const ch = h.installs[0].channel;
    h.fake.send(ch, { index: 1, message: { event: 'Progress', data: { chunkLength: 100 } } });
    expect(useUpdaterStore.getState().downloadedBytes).toBe(0);
    h.fake.send(ch, { index: 0, message: { event: 'Started', data: { contentLength: 300 } } });
    h.fake.send(ch, { index: 2, message: { event: 'Progress', data: { chunkLength: 200 } } });
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'downloading', downloadedBytes: 300, totalBytes: 300 });
    h.fake.send(ch, { index: 3, message: { event: 'Finished' } });
    expect(useUpdaterStore.getState().status).toBe('installing');
  });

  it('without a content length counts what arrived and fills the bar only when finished', async () => {
    const h = await offered();
    void useUpdaterStore.getState().downloadAndInstall();
    await h.flush();
    const ch = h.installs[0].channel;
    h.fake.send(ch, { index: 0, message: { event: 'Started', data: {} } });
    h.fake.send(ch, { index: 1, message: { event: 'Progress', data: { chunkLength: 4096 } } });
    expect(useUpdaterStore.getState()).toMatchObject({ totalBytes: 0, downloadedBytes: 4096 });
    h.fake.send(ch, { index: 2, message: { event: 'Finished' } });
    expect(useUpdaterStore.getState()).toMatchObject({ status: 'installing', downloadedBytes: 4096 });
  });

  it('a refusal after "Finished" (a bad signature) shows the error panel with the host text', async () => {
    const h = await offered();
    useUpdaterStore.getState().setOpen(false);
    const install = useUpdaterStore.getState().downloadAndInstall();
    await h.flush();
    h.fake.send(h.installs[0].channel, { index: 0, message: { event: 'Finished' } });
    expect(useUpdaterStore.getState().status).toBe('installing');
    h.installs[0].reject('The signature was created with a different key than the one provided');
    await install;
    expect(useUpdaterStore.getState()).toMatchObject({
      status: 'error',
      open: true,
      error: 'The signature was created with a different key than the one provided',
    });
  });
});
