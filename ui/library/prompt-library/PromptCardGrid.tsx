// The Prompt Library's cards, one row of one, two or four columns at a time: only the rows in
// view and a margin around them are mounted, so ten thousand prompts cost what a screenful does.
import { measureElement, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { Empty } from 'antd';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { PromptCard } from '../pickers/PromptCard';
import type { SourcedPromptItem } from '../prompt-sources/types';
import type { ItemList } from '../pickers/loadedItems';
import { gridColumnsFor, gridRows, rowAt, rowKeyAt, type GridRows } from './gridColumns';
import { rowSlots } from './rowSlots';
import { rowWindow } from './rowWindow';

export interface PromptCardGridProps {
  /** The loaded items; a next page grows the list its earlier pages filled. */
  items: ItemList<SourcedPromptItem>;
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

const itemKey = (item: SourcedPromptItem) => `${item.sourceId}:${item.id}`;

type CardActions = Pick<PromptCardGridProps, 'onOpen' | 'onCopy' | 'renderActions'>;

// Rendered again only when its item or actions change: the grid renders for every page and for
// every change of the rows in view, and a card with its buttons and tags is costly to render.
const GridCard = memo(function GridCard({ item, onOpen, onCopy, renderActions }: CardActions & { item: SourcedPromptItem }) {
  return <PromptCard item={item} onOpen={onOpen} onCopy={onCopy} extraAction={renderActions?.(item)} />;
});

interface GridRowProps extends CardActions {
  index: number;
  /** The virtualizer's key of the row shown: another list can show other rows at the same index. */
  rowKey: string;
  cells: readonly SourcedPromptItem[];
  /** The row's top within the grid. */
  y: number;
  columns: number;
  measure(el: HTMLDivElement | null): void;
}

// Drawn in a slot that later rows reuse: its cards are keyed by column, so a row that comes into
// view updates the elements of one that left.
const GridRow = memo(function GridRow({ index, rowKey, cells, y, columns, measure, ...actions }: GridRowProps) {
  const element = useRef<HTMLDivElement | null>(null);
  // A new callback per row shown: the virtualizer files the element under that row and observes
  // it afresh, which measures it.
  const attach = useCallback(
    (el: HTMLDivElement | null) => {
      element.current = el;
      measure(el);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the row shown is what renews it
    [measure, index, rowKey],
  );
  // Focus stays with the prompt it was given to: a card that now shows another one lets it go.
  const shown = useRef(cells);
  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = cells;
    const focused = document.activeElement;
    const at = focused && element.current ? [...element.current.children].findIndex((card) => card.contains(focused)) : -1;
    if (at >= 0 && before[at] !== cells[at]) (focused as HTMLElement).blur();
  }, [cells]);
  return (
    <div
      ref={attach}
      data-index={index}
      className="absolute left-0 top-0 grid w-full"
      style={{ transform: `translateY(${y}px)`, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: gapPx, paddingBottom: gapPx }}
    >
      {cells.map((item, column) => (
        <GridCard key={column} item={item} {...actions} />
      ))}
    </div>
  );
});

export const PromptCardGrid = memo(function PromptCardGrid({ items, onOpen, onCopy, renderActions, emptyText, scrollElement }: PromptCardGridProps) {
  const [grid, setGrid] = useState<HTMLDivElement | null>(null);
  const { width, top } = useGridBox(grid, scrollElement);
  const columns = gridColumnsFor(width || 1024);
  // A next page adds rows to the last cut rather than cutting the whole list again.
  const cut = useRef<GridRows<SourcedPromptItem>>(undefined);
  const rows = useMemo(() => (cut.current = gridRows(cut.current, items, columns, itemKey)), [items, columns]);
  const cardWidth = width > 0 ? (width - gapPx * (columns - 1)) / columns : 240;
  const estimate = useRef(0);
  // A card: a 4:3 cover over about 190 pixels of title, text, tags and buttons.
  estimate.current = Math.round(cardWidth * 0.75 + 190);
  // Rows not drawn yet are taken to be as tall as the last one drawn of this list at this width:
  // a list's cards are mostly alike, and a row that comes in at its estimate moves no row after it,
  // where one that differs has every later row's position worked out again.
  const drawn = useRef({ source: rows.source, columns, size: 0 });
  if (drawn.current.source !== rows.source || drawn.current.columns !== columns) drawn.current = { source: rows.source, columns, size: 0 };
  const measureRow = useCallback((el: Element, entry: ResizeObserverEntry | undefined, instance: Parameters<typeof measureElement>[2]) => {
    const size = measureElement(el, entry, instance);
    if (size > 0) drawn.current.size = size;
    return size;
  }, []);
  // Held while the rows stay: a new one makes the virtualizer measure every row again, and the
  // grid renders on each scroll that changes the rows in view.
  const getItemKey = useCallback((index: number) => rowKeyAt(rows, index) || index, [rows]);
  // As many rows mounted at the list's end as in its middle: each page brings the end in view.
  const widest = useRef(0);
  const rangeExtractor = useCallback((range: Range) => {
    const mounted = rowWindow(range, widest.current);
    widest.current = mounted.widest;
    return mounted.rows;
  }, []);
  const virtualizer = useVirtualizer({
    count: rows.count,
    getScrollElement: () => scrollElement,
    estimateSize: () => drawn.current.size || estimate.current + gapPx,
    measureElement: measureRow,
    overscan: overscanRows,
    scrollMargin: top,
    getItemKey,
    rangeExtractor,
  });

  const slots = useRef(new Map<string, number>());
  const inView = virtualizer.getVirtualItems();
  slots.current = rowSlots(slots.current, inView.map((row) => String(row.key)));

  if (items.length === 0) {
    return (
      <div ref={setGrid} data-prompt-grid data-prompt-grid-empty className="flex flex-col items-center py-16">
        <Empty description={emptyText} />
      </div>
    );
  }
  return (
    <div ref={setGrid} data-prompt-grid data-columns={columns} data-prompt-loaded={items.length} className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
      {inView.map((row) => (
        <GridRow
          key={slots.current.get(String(row.key))}
          index={row.index}
          rowKey={String(row.key)}
          cells={rowAt(rows, row.index)}
          y={row.start - top}
          columns={columns}
          measure={virtualizer.measureElement}
          onOpen={onOpen}
          onCopy={onCopy}
          renderActions={renderActions}
        />
      ))}
    </div>
  );
});
