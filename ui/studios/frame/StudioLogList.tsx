// A studio's log list: heading with the number of logs, New / select all / delete, and one
// card per log, each drawn only while on or near the screen.
import { Button, Checkbox, Empty, Tag } from 'antd';
import { Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { mergeClassNames } from '../../app/mergeClassNames';

export interface LogCardProps<L> {
  log: L;
  selected: boolean;
  active: boolean;
  onSelectedChange(selected: boolean): void;
  onClick(): void;
}

export interface StudioLogListProps<L extends { id: string }> {
  logs: readonly L[];
  selectedLogIds: readonly string[];
  activeLogId: string | null;
  onSelectedLogIdsChange(ids: string[]): void;
  onCreateSession(): void;
  onDeleteSelected(): void;
  onPreviewLog(log: L): void;
  renderCard(props: LogCardProps<L>): ReactNode;
  /** The height a card takes; an off-screen card keeps this room without being drawn. */
  cardHeight: number;
}

/** How far beyond the visible list a card is drawn already. */
export const nearScreenPx = 600;

/** Draws its children only while within reach of the scrolling list; keeps its height otherwise. */
function NearScreen({ height, root, children }: { height: number; root: HTMLElement | null; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const el = box.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), {
      root,
      rootMargin: `${nearScreenPx}px 0px`,
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [root]);
  return (
    <div ref={box} style={{ height }} className="shrink-0" data-log-slot={near ? 'drawn' : 'room'}>
      {near ? children : null}
    </div>
  );
}

export function StudioLogList<L extends { id: string }>({
  logs,
  selectedLogIds,
  activeLogId,
  onSelectedLogIdsChange,
  onCreateSession,
  onDeleteSelected,
  onPreviewLog,
  renderCard,
  cardHeight,
}: StudioLogListProps<L>) {
  const { t } = useTranslation();
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const selected = new Set(selectedLogIds);
  const allSelected = logs.length > 0 && logs.every((log) => selected.has(log.id));
  return (
    <section className="flex min-h-0 flex-1 flex-col gap-3" data-testid="log-list">
      <div className="flex items-center gap-2">
        <h2 className="m-0 flex-1 text-base font-semibold">
          {t('workbench.logs')}{' '}
          <Tag className="ml-1" data-testid="log-count">
            {logs.length}
          </Tag>
        </h2>
      </div>
      <div className="flex flex-wrap gap-2">
        <Button size="small" icon={<Plus size={14} aria-hidden />} onClick={onCreateSession} data-testid="log-new">
          {t('workbench.new')}
        </Button>
        <Button size="small" disabled={logs.length === 0} onClick={() => onSelectedLogIdsChange(allSelected ? [] : logs.map((log) => log.id))} data-testid="log-select-all">
          {allSelected ? t('common.cancel') : t('workbench.selectAll')}
        </Button>
        <Button size="small" danger icon={<Trash2 size={14} aria-hidden />} disabled={selected.size === 0} onClick={onDeleteSelected} data-testid="log-delete">
          {t('common.delete')}
        </Button>
      </div>
      <div ref={setScroller} className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto pr-1" data-testid="log-scroller">
        {logs.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('workbench.noLogs')} />
        ) : (
          logs.map((log) => (
            <NearScreen key={log.id} height={cardHeight} root={scroller}>
              {renderCard({
                log,
                selected: selected.has(log.id),
                active: log.id === activeLogId,
                onSelectedChange: (on) => onSelectedLogIdsChange(on ? [...selectedLogIds, log.id] : selectedLogIds.filter((id) => id !== log.id)),
                onClick: () => onPreviewLog(log),
              })}
            </NearScreen>
          ))
        )}
      </div>
    </section>
  );
}

export interface LogCardFrameProps {
  logId: string;
  title: string;
  selected: boolean;
  active: boolean;
  onSelectedChange(selected: boolean): void;
  onClick(): void;
  /** Beside the title, on the right (a status tag). */
  aside?: ReactNode;
  children: ReactNode;
}

/** The card every log shows: the whole card previews; its checkbox only selects. */
export function LogCardFrame({ logId, title, selected, active, onSelectedChange, onClick, aside, children }: LogCardFrameProps) {
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onClick();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={onClick}
      onKeyDown={onKey}
      data-testid="log-card"
      data-log-id={logId}
      data-active={active || undefined}
      className={mergeClassNames(
        'flex h-full cursor-pointer flex-col gap-1.5 overflow-hidden rounded-lg border bg-background p-2.5 text-left transition-colors hover:border-primary/60',
        active ? 'border-primary bg-primary/5 ring-1 ring-primary/40' : 'border-border',
      )}
    >
      <div className="flex items-center gap-2">
        <span onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
          <Checkbox checked={selected} onChange={(e) => onSelectedChange(e.target.checked)} data-testid="log-card-check" />
        </span>
        <span className="min-w-0 flex-1 truncate text-sm font-medium" data-testid="log-card-title">
          {title}
        </span>
        {aside}
      </div>
      {children}
    </div>
  );
}
