// The local-storage tab: what the main database holds, store by store, beside the web view's
// own usage and quota when it gives them.
import { Alert, Button, Progress, Spin } from 'antd';
import { Database, HardDrive, PieChart, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { StorageStatCard } from './StorageStatCard';
import { estimateStorage, formatStorageBytes, quotaPercent, storeLabel, type StorageReport } from './storageUsage';

const unknownFigure = '—';
const figure = (bytes: number | null) => (bytes === null ? unknownFigure : formatStorageBytes(bytes));

export function StorageUsagePanel({ active }: { active: boolean }) {
  const { t } = useTranslation();
  const [report, setReport] = useState<StorageReport | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      setReport(await estimateStorage());
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : String(failure));
    } finally {
      setLoading(false);
    }
  }, []);

  // Each time the tab becomes active without a report it loads one; after a failure it waits
  // for the next activation or the button rather than trying again at once.
  const activated = useRef(false);
  useEffect(() => {
    if (!active) {
      activated.current = false;
      return;
    }
    if (activated.current) return;
    activated.current = true;
    if (!report) void load();
  }, [active, report, load]);

  const percent = report ? quotaPercent(report.usage, report.quota) : null;

  return (
    <div className="flex flex-col gap-4" data-storage-panel>
      <div className="flex items-start justify-between gap-4">
        <div>
          <h3 className="text-base font-semibold">{t('config.localStorage.title')}</h3>
          <p className="mt-1 text-sm text-muted-foreground">{t('config.localStorage.description')}</p>
        </div>
        <Button icon={<RefreshCw size={14} />} loading={loading} onClick={() => void load()} data-storage-refresh>
          {t('config.localStorage.refresh')}
        </Button>
      </div>

      {error && <Alert type="error" showIcon message={t('config.localStorage.readFailed')} description={error} data-storage-error />}
      {loading && !report && (
        <div className="flex justify-center py-10">
          <Spin />
        </div>
      )}

      {report && (
        <>
          <div className="grid gap-3 md:grid-cols-3">
            <StorageStatCard icon={<Database size={18} />} label={t('config.localStorage.indexedDbUsage')} value={formatStorageBytes(report.contentBytes)} hint={t('config.localStorage.contentEstimate')} />
            <StorageStatCard icon={<HardDrive size={18} />} label={t('config.localStorage.siteUsage')} value={figure(report.usage)} hint={t('config.localStorage.siteUsageHint')} />
            <StorageStatCard icon={<PieChart size={18} />} label={t('config.localStorage.quota')} value={figure(report.quota)} hint={t('config.localStorage.quotaHint')} />
          </div>
          {percent !== null && (
            <div data-storage-quota-bar>
              <div className="mb-1 flex justify-between text-xs text-muted-foreground">
                <span>{t('config.localStorage.quotaProgress')}</span>
                <span className="tabular-nums">{percent.toFixed(2)}%</span>
              </div>
              <Progress percent={percent} showInfo={false} size="small" />
            </div>
          )}
          {report.databases.map((db) => (
            <section key={db.name} className="rounded-lg border border-border" data-storage-database={db.name}>
              <div className="flex items-center justify-between border-b border-border px-4 py-3">
                <div>
                  <div className="text-sm font-medium">{t('config.localStorage.mainDatabase')}</div>
                  <div className="text-xs text-muted-foreground">
                    {db.name} · v{db.version}
                  </div>
                </div>
                <div className="text-sm font-semibold tabular-nums">{formatStorageBytes(db.bytes)}</div>
              </div>
              <ul>
                {db.stores.map((store) => (
                  <li key={store.name} className="flex items-center justify-between gap-4 border-b border-border px-4 py-2.5 last:border-b-0" data-storage-store={store.name} data-storage-bytes={store.bytes}>
                    <div className="min-w-0">
                      <div className="text-sm">{storeLabel(store.name, t)}</div>
                      <div className="font-mono text-xs text-muted-foreground">{store.name}</div>
                    </div>
                    <div className="flex shrink-0 items-center gap-4 text-sm tabular-nums">
                      <span className="text-muted-foreground">{t('config.localStorage.records', { count: store.records })}</span>
                      <span className="w-24 text-right">{formatStorageBytes(store.bytes)}</span>
                    </div>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </>
      )}
    </div>
  );
}
