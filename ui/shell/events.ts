import { invoke, transformCallback } from './bridge';

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

/** Subscribes to a window event of the host; the returned function ends the subscription. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const handlerId = transformCallback<ShellEvent<T>>(handler);
  const eventId = await invoke<number>('plugin:event|listen', { event, handler: handlerId });
  window.__VELMORA_EVENTS__?.registerListener(event, eventId, handlerId);
  return async () => {
    window.__VELMORA_EVENTS__?.unregisterListener(event, eventId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
