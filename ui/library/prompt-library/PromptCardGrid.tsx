// The Prompt Library's cards, one row of one, two or four columns at a time: only the rows in
// view and a margin around them are mounted, so ten thousand prompts cost what a screenful does.
import { useVirtualizer } from '@tanstack/react-virtual';
import { Empty } from 'antd';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { PromptCard } from '../pickers/PromptCard';
import type { SourcedPromptItem } from '../prompt-sources/types';
import { gridColumnsFor, rowsOf } from './gridColumns';

export interface PromptCardGridProps {
  items: readonly SourcedPromptItem[];
  onOpen(item: SourcedPromptItem): void;
  onCopy(item: SourcedPromptItem): void;
  renderActions?(item: SourcedPromptItem): ReactNode;
  emptyText: string;
  /** The scrolling area the grid sits in; rows are mounted by what of it is in view. */
  scrollElement: HTMLElement | null;
}

const gapPx = 16;
const overscanRows = 2;

/** The grid's width, and its top within the scroll area's content. */
function useGridBox(grid: HTMLDivElement | null, scroller: HTMLElement | null) {
  const [box, setBox] = useState({ width: 0, top: 0 });
  useLayoutEffect(() => {
    if (!grid || !scroller) return;
    const measure = () => {
      const top = grid.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const width = grid.clientWidth;
      setBox((b) => (b.width === width && b.top === top ? b : { width, top }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(grid);
    observer.observe(scroller);
    return () => observer.disconnect();
  }, [grid, scroller]);
  return box;
}

export const PromptCardGrid = memo(function PromptCardGrid({ items, onOpen, onCopy, renderActions, emptyText, scrollElement }: PromptCardGridProps) {
  const [grid, setGrid] = useState<HTMLDivElement | null>(null);
  const { width, top } = useGridBox(grid, scrollElement);
  const columns = gridColumnsFor(width || 1024);
  const rows = useMemo(() => rowsOf(items, columns), [items, columns]);
  const cardWidth = width > 0 ? (width - gapPx * (columns - 1)) / columns : 240;
  const estimate = useRef(0);
  // A card: a 4:3 cover over about 190 pixels of title, text, tags and buttons.
  estimate.current = Math.round(cardWidth * 0.75 + 190);
  // Held while the rows stay: a new one makes the virtualizer measure every row again, and the
  // grid renders on each scroll that changes the rows in view.
  const getItemKey = useCallback(
    (index: number) => {
      const first = rows[index]?.[0];
      return first ? `${columns}:${first.sourceId}:${first.id}` : index;
    },
    [rows, columns],
  );
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollElement,
    estimateSize: () => estimate.current + gapPx,
    overscan: overscanRows,
    scrollMargin: top,
    getItemKey,
  });

  if (items.length === 0) {
    return (
      <div ref={setGrid} data-prompt-grid data-prompt-grid-empty className="flex flex-col items-center py-16">
        <Empty description={emptyText} />
      </div>
    );
  }
  const shown = virtualizer.getVirtualItems();
  return (
    <div ref={setGrid} data-prompt-grid data-columns={columns} data-prompt-loaded={items.length} className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
      {shown.map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          className="absolute left-0 top-0 grid w-full"
          style={{ transform: `translateY(${row.start - top}px)`, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: gapPx, paddingBottom: gapPx }}
        >
          {rows[row.index].map((item) => (
            <PromptCard key={`${item.sourceId}:${item.id}`} item={item} onOpen={onOpen} onCopy={onCopy} extraAction={renderActions?.(item)} />
          ))}
        </div>
      ))}
    </div>
  );
});
