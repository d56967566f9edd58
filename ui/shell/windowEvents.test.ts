import { afterEach, describe, expect, it, vi } from 'vitest';

import { dropScale, logicalDropPosition, onWindowFileDrop, toLogicalPosition } from './windowEvents';

type Invoke = (cmd: string, args?: unknown) => Promise<unknown>;

function installBridge(invoke: Invoke, devicePixelRatio?: number) {
  const callbacks = new Map<number, (p: unknown) => void>();
  let next = 1;
  const bridge = {
    invoke: vi.fn(invoke),
    transformCallback: (fn: (p: unknown) => void) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
  (globalThis as unknown as { window: unknown }).window = {
    __VELMORA_BRIDGE__: bridge,
    __VELMORA_SHELL__: true,
    devicePixelRatio,
  };
  return { bridge, callbacks };
}

afterEach(() => {
  delete (globalThis as unknown as { window?: unknown }).window;
});

describe('drop positions in page pixels', () => {
  const cases: { name: string; reply: () => Promise<unknown>; dpr?: number; scale: number; at: [number, number] }[] = [
    { name: 'the window factor', reply: async () => 1.5, dpr: 3, scale: 1.5, at: [200, 100] },
    { name: 'factor 2', reply: async () => 2, scale: 2, at: [150, 75] },
    { name: 'a failed call falls back to devicePixelRatio', reply: () => Promise.reject('no window'), dpr: 1.5, scale: 1.5, at: [200, 100] },
    { name: 'a zero factor falls back too', reply: async () => 0, dpr: 2, scale: 2, at: [150, 75] },
    { name: 'no ratio at all gives 1', reply: () => Promise.reject('no window'), scale: 1, at: [300, 150] },
    { name: 'a zero ratio gives 1', reply: () => Promise.reject('no window'), dpr: 0, scale: 1, at: [300, 150] },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { bridge } = installBridge(async (cmd) => {
        expect(cmd).toBe('plugin:window|scale_factor');
        return c.reply();
      }, c.dpr);
      expect(await dropScale()).toBe(c.scale);
      expect(await logicalDropPosition({ x: 300, y: 150 })).toEqual({ x: c.at[0], y: c.at[1] });
      expect(bridge.invoke).toHaveBeenCalledWith('plugin:window|scale_factor', { label: 'main' }, undefined);
    });
  }
  it('never divides by a bad scale', () => {
    expect(toLogicalPosition({ x: 10, y: 20 }, Number.NaN)).toEqual({ x: 10, y: 20 });
  });
});

describe('window file-drop events', () => {
  it('maps the four events and ends all four subscriptions', async () => {
    let eventId = 10;
    const listened: Record<string, number> = {};
    const calls: [string, unknown][] = [];
    const { callbacks } = installBridge(async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === 'plugin:event|listen') {
        const a = args as { event: string; handler: number };
        listened[a.event] = a.handler;
        return eventId++;
      }
      return null;
    });
    const seen: unknown[] = [];
    const stop = await onWindowFileDrop((e) => seen.push(e));
    const fire = (event: string, payload: unknown) => callbacks.get(listened[event])?.({ event, id: 1, payload });
    fire('window://drag-enter', { paths: ['/a', '/b'], position: { x: 3, y: 4 } });
    fire('window://drag-over', { position: { x: 5, y: 6 } });
    fire('window://drag-drop', { paths: ['/a', '/b'], position: { x: 7, y: 8 } });
    fire('window://drag-leave', null);
    expect(seen).toEqual([
      { event: 'window://drag-enter', id: 1, type: 'enter', paths: ['/a', '/b'], position: { x: 3, y: 4 } },
      { event: 'window://drag-over', id: 1, type: 'over', position: { x: 5, y: 6 } },
      { event: 'window://drag-drop', id: 1, type: 'drop', paths: ['/a', '/b'], position: { x: 7, y: 8 } },
      { event: 'window://drag-leave', id: 1, type: 'leave' },
    ]);
    await stop();
    expect(calls.filter(([c]) => c === 'plugin:event|unlisten').map(([, a]) => a)).toEqual([
      { event: 'window://drag-enter', eventId: 10 },
      { event: 'window://drag-over', eventId: 11 },
      { event: 'window://drag-drop', eventId: 12 },
      { event: 'window://drag-leave', eventId: 13 },
    ]);
  });
});
