// The page's one way into native code. The host's start script installs the bridge object
// before any page script runs; in an ordinary browser it is absent and every call rejects.

interface BridgeObject {
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata: { currentWindow: { label: string } };
}

interface EventRegistry {
  registerListener(event: string, eventId: number, handlerId: number): void;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __VELMORA_BRIDGE__?: BridgeObject;
    __VELMORA_EVENTS__?: EventRegistry;
    __VELMORA_SHELL__?: boolean;
  }
}

export interface InvokeOptions {
  /** With raw bytes, the other arguments travel as headers. */
  headers?: HeadersInit;
  /** A reply of bytes is handed over as a stream while it arrives, not read whole first. */
  stream?: boolean;
}

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

const NOT_IN_SHELL = 'not running in the desktop shell';

function bridgeObject(): BridgeObject | undefined {
  return typeof window === 'undefined' ? undefined : window.__VELMORA_BRIDGE__;
}

/** True inside the desktop shell (the host's presence flag is set). */
export function isInDesktopShell(): boolean {
  return typeof window !== 'undefined' && Boolean(window.__VELMORA_SHELL__);
}

/** Calls a native command. Rejects with the command's plain error text. */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  const bridge = bridgeObject();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  return bridge.invoke(cmd, args, options) as Promise<T>;
}

export function transformCallback<T = unknown>(fn: (payload: T) => void, once = false): number {
  const bridge = bridgeObject();
  if (!bridge) throw NOT_IN_SHELL;
  return bridge.transformCallback(fn as (payload: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  bridgeObject()?.unregisterCallback(id);
}

export function currentWindowLabel(): string | undefined {
  return bridgeObject()?.metadata.currentWindow.label;
}

type ChannelPayload<T> = { index: number; message: T } | { index: number; end: true };

/** A callback channel for one command call: messages reach `onmessage` in index order, once each. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  private nextIndex = 0;
  private readonly pending = new Map<number, T>();
  private endIndex: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    this.id = transformCallback<ChannelPayload<T>>((payload) => this.receive(payload));
  }

  /** Exposed for tests and for the host's delivery. */
  receive(payload: ChannelPayload<T>): void {
    if ('end' in payload) {
      this.endIndex = payload.index;
    } else if (payload.index === this.nextIndex) {
      this.hand(payload.message);
      while (this.pending.has(this.nextIndex)) {
        const next = this.pending.get(this.nextIndex) as T;
        this.pending.delete(this.nextIndex);
        this.hand(next);
      }
    } else if (payload.index > this.nextIndex) {
      this.pending.set(payload.index, payload.message);
    }
    if (this.endIndex !== undefined && this.nextIndex >= this.endIndex) unregisterCallback(this.id);
  }

  private hand(message: T) {
    this.nextIndex += 1;
    this.onmessage(message);
  }

  __bridgeSerialize(): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this.__bridgeSerialize();
  }
}

/** A native object held by id; `close()` lets the host drop it. */
export class Resource {
  readonly #rid: number;
  constructor(rid: number) {
    this.#rid = rid;
  }
  get rid(): number {
    return this.#rid;
  }
  close(): Promise<void> {
    return invoke<void>('plugin:resources|close', { rid: this.#rid });
  }
}

/** The text of a failure from a command (plain text) or from page code (an Error). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** A failure's own message, or empty text when it carries none (the caller shows its fallback). */
export const messageOf = (error: unknown): string => (error ? errorText(error) : '');
