// The page api's operations keep their identity for the page's life and always act on the latest
// render's state; its data changes with the page. A slot view memoised over the data it shows
// then skips the page renders that change nothing it draws (a batch of node edits renders no top
// bar, toolbar or zoom controls).
import { memo, useRef, type ComponentType, type ReactElement } from 'react';

import type { CanvasPageApi } from './pageApi';

type FunctionKeys<T> = { [K in keyof T]-?: T[K] extends (...args: never[]) => unknown ? K : never }[keyof T];

/** Members that stay the same object for the page's life: its operations and live references. */
export type PageActionKey = FunctionKeys<CanvasPageApi> | 'nodesRef' | 'connectionsRef' | 'selectedNodeIdsRef' | 'viewportRef' | 'generateNodeRef' | 'generation';
export type PageDataKey = Exclude<keyof CanvasPageApi, PageActionKey>;

/** What a slot view may read of the api: the data it named, and every operation. */
export type PageView<K extends PageDataKey> = Pick<CanvasPageApi, K | PageActionKey>;

/** The api with each function replaced by one that keeps its identity and calls the latest render's. */
export function useStableFunctions<T extends object>(fresh: T): T {
  const latest = useRef(fresh);
  latest.current = fresh;
  const forwarders = useRef(new Map<string, (...args: unknown[]) => unknown>());
  const out = { ...fresh } as Record<string, unknown>;
  for (const [key, value] of Object.entries(fresh)) {
    if (typeof value !== 'function') continue;
    let f = forwarders.current.get(key);
    if (!f) {
      f = (...args: unknown[]) => (latest.current as Record<string, (...a: unknown[]) => unknown>)[key](...args);
      forwarders.current.set(key, f);
    }
    out[key] = f;
  }
  return out as T;
}

const sameOther = (a: Record<string, unknown>, b: Record<string, unknown>) => {
  const keys = Object.keys(b);
  return Object.keys(a).length === keys.length && keys.every((k) => k === 'api' || Object.is(a[k], b[k]));
};

/**
 * A slot view that renders again only when one of the named api fields or one of its other props
 * changes. Its type lets it read no other data of the api, so it cannot show a stale value.
 */
export function pageSlot<K extends PageDataKey, P extends object = object>(
  fields: readonly K[],
  View: (props: P & { api: PageView<K> }) => ReactElement | null,
): ComponentType<P & { api: PageView<K> }> {
  const Slot = memo(View, (a, b) => {
    const pa = a.api as Record<string, unknown>;
    const pb = b.api as Record<string, unknown>;
    return fields.every((f) => Object.is(pa[f], pb[f])) && sameOther(a as Record<string, unknown>, b as Record<string, unknown>);
  });
  return Slot as unknown as ComponentType<P & { api: PageView<K> }>;
}
