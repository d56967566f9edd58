import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge } from '../test-setup/fakeBridge';
import { Channel, errorText, invoke, isInDesktopShell, Resource } from './bridge';

describe('outside the shell', () => {
  beforeEach(() => {
    (globalThis as unknown as { window: unknown }).window = {};
  });
  it('is not in the desktop shell and every call rejects', async () => {
    expect(isInDesktopShell()).toBe(false);
    await expect(invoke('plugin:http|fetch', {})).rejects.toBe('not running in the desktop shell');
  });
});

describe('bridge channel', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  const cases: { name: string; deliveries: ({ index: number; message: string } | { index: number; end: true })[]; seen: string[] }[] = [
    {
      name: 'out of order, then the end',
      deliveries: [
        { index: 2, message: 'c' },
        { index: 0, message: 'a' },
        { index: 1, message: 'b' },
        { index: 3, end: true },
      ],
      seen: ['a', 'b', 'c'],
    },
    {
      name: 'end before the last message',
      deliveries: [
        { index: 0, message: 'a' },
        { index: 2, end: true },
        { index: 1, message: 'b' },
      ],
      seen: ['a', 'b'],
    },
    {
      name: 'a duplicate is handed over once',
      deliveries: [
        { index: 0, message: 'a' },
        { index: 0, message: 'a' },
        { index: 1, end: true },
      ],
      seen: ['a'],
    },
  ];
  it.each(cases)('delivers in index order exactly once: $name', ({ deliveries, seen }) => {
    const got: string[] = [];
    const channel = new Channel<string>((m) => got.push(m));
    const deliver = (p: unknown) => fake.callbacks.get(channel.id)?.(p);
    for (const d of deliveries) deliver(d);
    expect(got).toEqual(seen);
    expect(fake.callbacks.has(channel.id)).toBe(false);
  });

  it('stays registered until the end marker is reached', () => {
    const channel = new Channel<string>();
    fake.callbacks.get(channel.id)?.({ index: 1, end: true });
    expect(fake.callbacks.has(channel.id)).toBe(true);
    fake.callbacks.get(channel.id)?.({ index: 0, message: 'x' });
    expect(fake.callbacks.has(channel.id)).toBe(false);
  });

  it('serialises as "__CHANNEL__:<id>" inside arguments', async () => {
    const channel = new Channel();
    const sent = await invoke<{ onEvent: string }>('plugin:updater|download_and_install', { onEvent: channel, rid: 1 });
    expect(sent.onEvent).toBe(`__CHANNEL__:${channel.id}`);
  });

  it('a resource closes through "plugin:resources|close" and keeps its rid read-only', async () => {
    const r = new Resource(7);
    await r.close();
    expect(fake.calls.at(-1)?.slice(0, 2)).toEqual(['plugin:resources|close', { rid: 7 }]);
    expect(() => {
      (r as unknown as { rid: number }).rid = 8;
    }).toThrow();
    expect(r.rid).toBe(7);
  });
});

describe('errorText', () => {
  it.each([
    ['plain', 'plain'],
    [new Error('boom'), 'boom'],
    [{ message: 'obj' }, 'obj'],
    [42, '42'],
  ])('%s → %s', (input, out) => {
    expect(errorText(input)).toBe(out);
  });
});
