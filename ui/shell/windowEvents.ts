// The window's file-drop events and the conversion of their positions into page pixels.
import { currentWindowLabel, invoke } from './bridge';
import { listen, type ShellEvent, type UnlistenFn } from './events';

export interface PhysicalPosition {
  x: number;
  y: number;
}

export type WindowDragDropEvent =
  | { type: 'enter'; paths: string[]; position: PhysicalPosition }
  | { type: 'over'; position: PhysicalPosition }
  | { type: 'drop'; paths: string[]; position: PhysicalPosition }
  | { type: 'leave' };

export const DRAG_EVENTS = {
  enter: 'window://drag-enter',
  over: 'window://drag-over',
  drop: 'window://drag-drop',
  leave: 'window://drag-leave',
} as const;

type Payload = { paths?: string[]; position?: PhysicalPosition } | null;

/** Subscribes to the four drag-and-drop events of the current window; the result ends all four. */
export async function onWindowFileDrop(
  handler: (event: WindowDragDropEvent & { event: string; id: number }) => void,
): Promise<() => Promise<void>> {
  const map = (type: keyof typeof DRAG_EVENTS) => (e: ShellEvent<Payload>) => {
    const p = e.payload ?? {};
    const base = { event: e.event, id: e.id };
    if (type === 'enter' || type === 'drop') handler({ ...base, type, paths: p.paths ?? [], position: p.position ?? { x: 0, y: 0 } });
    else if (type === 'over') handler({ ...base, type, position: p.position ?? { x: 0, y: 0 } });
    else handler({ ...base, type });
  };
  const unlisteners: UnlistenFn[] = [];
  try {
    for (const type of Object.keys(DRAG_EVENTS) as (keyof typeof DRAG_EVENTS)[]) {
      unlisteners.push(await listen<Payload>(DRAG_EVENTS[type], map(type)));
    }
  } catch (error) {
    await Promise.allSettled(unlisteners.map((u) => u()));
    throw error;
  }
  return async () => {
    await Promise.allSettled(unlisteners.map((u) => u()));
  };
}

/** Physical pixels per page pixel of the current window. */
export function windowScaleFactor(): Promise<number> {
  return invoke<number>('plugin:window|scale_factor', { label: currentWindowLabel() ?? 'main' });
}

/** The scale to divide drop positions by: the window's, else the device pixel ratio, else 1. */
export async function dropScale(): Promise<number> {
  try {
    const scale = await windowScaleFactor();
    if (typeof scale === 'number' && Number.isFinite(scale) && scale > 0) return scale;
  } catch {
    // fall through to the page's own ratio
  }
  const ratio = typeof window !== 'undefined' ? window.devicePixelRatio : undefined;
  return typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function toLogicalPosition(position: PhysicalPosition, scale: number): PhysicalPosition {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return { x: position.x / s, y: position.y / s };
}

/** A drop position in page pixels. */
export async function logicalDropPosition(position: PhysicalPosition): Promise<PhysicalPosition> {
  return toLogicalPosition(position, await dropScale());
}
