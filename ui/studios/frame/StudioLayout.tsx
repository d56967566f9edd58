// The page frame both studios share: the log column on wide screens, the logs and settings
// drawers below that, and a one-line settings summary on the narrowest screens.
import { Button, Drawer } from 'antd';
import { History, SlidersHorizontal } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import './studios.css';
import { studioBreakpoints, useMediaQuery } from './useMediaQuery';
import { WaitingTag } from './WaitingTag';

export interface StudioLayoutProps {
  title: string;
  /** The log list. */
  logs: ReactNode;
  /** The settings form. */
  settings: ReactNode;
  /** The narrow screens' one-line summary of the settings. */
  summary: string;
  /** Prompt area with its buttons, then the reference strip. */
  input: ReactNode;
  /** The full-width Generate button. */
  generate: ReactNode;
  /** The results panel. */
  results: ReactNode;
  logsOpen: boolean;
  onLogsOpenChange(open: boolean): void;
  settingsOpen: boolean;
  onSettingsOpenChange(open: boolean): void;
}

export function StudioLayout({ title, logs, settings, summary, input, generate, results, logsOpen, onLogsOpenChange, settingsOpen, onSettingsOpenChange }: StudioLayoutProps) {
  const { t } = useTranslation();
  const wide = useMediaQuery(studioBreakpoints.wide);
  const extraWide = useMediaQuery(studioBreakpoints.extraWide);
  const narrow = useMediaQuery(studioBreakpoints.narrow);
  return (
    <div className="flex h-full min-h-0 w-full gap-4 overflow-hidden p-4" data-testid="studio-page" data-layout={wide ? 'wide' : narrow ? 'narrow' : 'medium'}>
      {wide ? (
        <aside className="flex min-h-0 shrink-0 flex-col rounded-xl border border-border bg-card p-3" style={{ width: extraWide ? 320 : 300 }} data-testid="log-column">
          {logs}
        </aside>
      ) : (
        <Drawer placement="bottom" open={logsOpen} onClose={() => onLogsOpenChange(false)} title={t('workbench.logs')} height="70vh" destroyOnClose={false}>
          <div className="flex h-full min-h-0 flex-col">{logs}</div>
        </Drawer>
      )}
      {!wide ? (
        <Drawer placement="bottom" open={settingsOpen} onClose={() => onSettingsOpenChange(false)} title={t('workbench.settings')} height="82vh">
          {settings}
        </Drawer>
      ) : null}
      <main className="flex min-h-0 min-w-0 flex-1 flex-col gap-4 overflow-y-auto lg:flex-row">
        <section className="flex min-w-0 flex-col gap-4 rounded-xl border border-border bg-card p-4 lg:w-[min(520px,45%)] lg:shrink-0 lg:overflow-y-auto" data-testid="studio-input">
          <div className="flex items-center gap-2">
            <h1 className="m-0 flex-1 text-lg font-semibold">{title}</h1>
            {!wide ? (
              <>
                <Button size="small" icon={<History size={14} aria-hidden />} onClick={() => onLogsOpenChange(true)} data-testid="open-logs">
                  {t('workbench.logs')}
                </Button>
                {!narrow ? (
                  <Button size="small" icon={<SlidersHorizontal size={14} aria-hidden />} onClick={() => onSettingsOpenChange(true)} data-testid="open-settings">
                    {t('workbench.settings')}
                  </Button>
                ) : null}
              </>
            ) : null}
          </div>
          {input}
          {wide ? (
            <div data-testid="settings-inline">{settings}</div>
          ) : narrow ? (
            <div className="flex items-center gap-2 rounded-lg border border-border px-3 py-2 text-xs text-muted-foreground" data-testid="settings-summary">
              <span className="min-w-0 flex-1 truncate">{summary}</span>
              <Button type="link" size="small" onClick={() => onSettingsOpenChange(true)} data-testid="settings-adjust">
                {t('workbench.adjust')}
              </Button>
            </div>
          ) : null}
          {generate}
        </section>
        {results}
      </main>
    </div>
  );
}

export interface StudioResultsProps {
  busy: boolean;
  runStart: number;
  /** Shown with no cells. */
  emptyText: string;
  /** grid: several cells a row; single: one column. */
  columns: 'grid' | 'single';
  children: ReactNode;
  hasCells: boolean;
}

export function StudioResults({ busy, runStart, emptyText, columns, children, hasCells }: StudioResultsProps) {
  const { t } = useTranslation();
  return (
    <section className="flex min-h-[240px] min-w-0 flex-1 flex-col gap-3 rounded-xl border border-border bg-card p-4 lg:overflow-y-auto" data-testid="studio-results">
      <div className="flex items-center gap-2">
        <h2 className="m-0 flex-1 text-base font-semibold">{t('workbench.results')}</h2>
        <WaitingTag busy={busy} runStart={runStart} />
      </div>
      {hasCells ? (
        <div className={columns === 'grid' ? 'grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-3' : 'flex flex-col gap-3'} data-testid="result-cells">
          {children}
        </div>
      ) : (
        <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground" data-testid="results-empty">
          {emptyText}
        </div>
      )}
    </section>
  );
}
