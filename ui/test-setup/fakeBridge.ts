import { vi } from 'vitest';

export type FakeAnswer = (cmd: string, args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the host's bridge object on `window`: calls are recorded and answered by
 * `answer` (by default, with a copy of their arguments); channels are the registered callbacks.
 */
export function installFakeBridge(answer: FakeAnswer = (_cmd, args) => JSON.parse(JSON.stringify(args ?? {}))) {
  const callbacks = new Map<number, (p: unknown) => void>();
  let next = 1;
  const calls: unknown[][] = [];
  const bridge = {
    invoke: vi.fn(async (...args: unknown[]) => {
      calls.push(args);
      return answer(args[0] as string, (args[1] ?? {}) as Record<string, unknown>);
    }),
    transformCallback: (fn: (p: unknown) => void) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
    metadata: { currentWindow: { label: 'main' } },
  };
  const win = (globalThis as unknown as { window?: Record<string, unknown> }).window;
  if (win && typeof win === 'object' && 'document' in win) {
    // A DOM test's window: add the bridge to it rather than replace it.
    Object.assign(win, { __VELMORA_BRIDGE__: bridge, __VELMORA_SHELL__: true });
  } else {
    (globalThis as unknown as { window: unknown }).window = { __VELMORA_BRIDGE__: bridge, __VELMORA_SHELL__: true };
  }
  /** Delivers a channel message the way the host does. */
  const send = (channelId: number, payload: unknown) => callbacks.get(channelId)?.(payload);
  return { bridge, callbacks, calls, send };
}

/** The id of a channel passed as a command argument ("__CHANNEL__:<id>"). */
export function channelIdOf(arg: unknown): number {
  const text = typeof arg === 'string' ? arg : String((arg as { toJSON?: () => string })?.toJSON?.() ?? arg);
  return Number(text.replace('__CHANNEL__:', ''));
}
