// The node list's scrolling area: only the rows in view and a margin around them are mounted, so
// a canvas of thousands of nodes costs the list what a screenful does. The focused row stays
// mounted when it scrolls away, and the arrow keys move focus from row to row.
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type ReactNode } from 'react';

import type { NodeListRow } from './nodeListRules';
import { rowAfterKey, withKeptRow } from './listWindowRules';

/** Every row is this tall, group members too (they are indented, not taller). */
export const nodeRowHeightPx = 52;
const overscanRows = 6;

export interface NodeListWindowProps {
  rows: readonly NodeListRow[];
  /** Changing it scrolls back to the top: a new filter or search starts at its first row. */
  resetKey: string;
  renderRow(row: NodeListRow): ReactNode;
}

const rowIdOf = (target: EventTarget | null) => (target instanceof HTMLElement ? target.getAttribute('data-node-row') : null);
const enclosingRowId = (target: EventTarget | null) => (target instanceof HTMLElement ? rowIdOf(target.closest('[data-node-row]')) : null);

function mountedRow(scroller: HTMLElement | null, id: string): HTMLElement | null {
  if (!scroller) return null;
  for (const el of scroller.querySelectorAll<HTMLElement>('[data-node-row]')) if (el.getAttribute('data-node-row') === id) return el;
  return null;
}

export function NodeListWindow({ rows, resetKey, renderRow }: NodeListWindowProps) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  // The row holding focus (kept mounted), and one the keys moved to that is not mounted yet.
  const focused = useRef<string | null>(null);
  const pendingFocus = useRef<string | null>(null);

  const getItemKey = useCallback((index: number) => rows[index]?.node.id ?? index, [rows]);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const id = focused.current;
      return withKeptRow(defaultRangeExtractor(range), id ? rows.findIndex((r) => r.node.id === id) : -1);
    },
    [rows],
  );
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => nodeRowHeightPx,
    overscan: overscanRows,
    getItemKey,
    rangeExtractor,
  });

  useLayoutEffect(() => {
    if (scroller) scroller.scrollTop = 0;
  }, [resetKey, scroller]);

  // A row the keys moved to gets focus once it is mounted.
  useLayoutEffect(() => {
    const id = pendingFocus.current;
    const el = id ? mountedRow(scroller, id) : null;
    if (!el) return;
    pendingFocus.current = null;
    el.focus({ preventScroll: true });
  });

  const onFocus = (e: FocusEvent) => {
    const id = enclosingRowId(e.target);
    if (id) focused.current = id;
  };
  const onBlur = (e: FocusEvent) => {
    if (!scroller?.contains(e.relatedTarget as Node | null)) focused.current = null;
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const id = rowIdOf(e.target);
    if (!id) return;
    const from = rows.findIndex((r) => r.node.id === id);
    const pageRows = Math.floor((scroller?.clientHeight ?? 0) / nodeRowHeightPx) - 1;
    const to = rowAfterKey(e.key, from, rows.length, pageRows);
    if (from < 0 || to < 0) return;
    e.preventDefault();
    const target = rows[to].node.id;
    virtualizer.scrollToIndex(to, { align: 'auto' });
    const el = mountedRow(scroller, target);
    if (el) el.focus({ preventScroll: true });
    else pendingFocus.current = target;
  };

  return (
    <div ref={setScroller} data-node-list-scroll className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2" onFocus={onFocus} onBlur={onBlur} onKeyDown={onKeyDown}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div key={item.key} className="absolute inset-x-0 top-0" style={{ height: nodeRowHeightPx, transform: `translateY(${item.start}px)` }}>
            {renderRow(rows[item.index])}
          </div>
        ))}
      </div>
    </div>
  );
}
