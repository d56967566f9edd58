// The WebDAV tab's buttons, stage text and per-domain progress. The runs themselves live in
// `webdavRun`, so they survive the dialog; the sync code loads when the tab first shows.
import { App as AntdApp, Button, Progress } from 'antd';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { syncDomainLabelKey } from '../../library/webdav/syncLabels';
import { syncDomainOrder, syncStagePercent, syncStageStatus, syncStageText } from './syncStages';
import { loadWebdavOperations, runWebdavSync, runWebdavTest, showWebdavPanel, useWebdavRun, type PlainHttpConfirm } from './webdavRun';

export function WebdavOperations() {
  const { t } = useTranslation();
  const { message, modal } = AntdApp.useApp();
  const hasUrl = useAiConfigStore((s) => s.webdav.url.trim() !== '');
  const { testing, syncing, stage, progress } = useWebdavRun();

  useEffect(() => {
    void loadWebdavOperations().catch(() => undefined);
    return showWebdavPanel();
  }, []);

  const confirm: PlainHttpConfirm = () =>
    new Promise((resolve) => {
      modal.confirm({
        title: t('config.webdav.plainHttp.title'),
        content: t('config.webdav.plainHttp.content'),
        okText: t('config.webdav.plainHttp.confirm'),
        okButtonProps: { danger: true, 'data-webdav-plain-http-ok': '' } as never,
        cancelButtonProps: { 'data-webdav-plain-http-cancel': '' } as never,
        cancelText: t('common.cancel'),
        onOk: () => resolve(true),
        onCancel: () => resolve(false),
      });
    });
  const notify = { success: (text: string) => void message.success(text), error: (text: string) => void message.error(text) };

  return (
    <div data-webdav-operations className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-3">
        <Button data-webdav-test disabled={!hasUrl || syncing} loading={testing} onClick={() => void runWebdavTest(notify, confirm)}>
          {t('config.webdav.test')}
        </Button>
        <Button type="primary" data-webdav-sync disabled={!hasUrl || testing} loading={syncing} onClick={() => void runWebdavSync(notify, confirm)}>
          {syncing ? t('config.webdav.syncing') : t('config.webdav.syncNow')}
        </Button>
        <span data-webdav-stage className="min-w-0 flex-1 text-sm text-muted-foreground">
          {stage ? syncStageText(stage, t) : ''}
        </span>
      </div>
      {(syncing || stage) && (
        <ul data-webdav-domains className="m-0 flex list-none flex-col gap-2 rounded-md border border-border p-3">
          {syncDomainOrder.map((domain) => {
            const entry = progress[domain];
            return (
              <li key={domain} data-webdav-domain={domain} data-status={entry.status} className="flex flex-col gap-1">
                <div className="flex items-center justify-between gap-3 text-sm">
                  <span>{t(syncDomainLabelKey(domain))}</span>
                  <span data-webdav-domain-stage className="min-w-0 truncate text-right text-xs text-muted-foreground">
                    {syncStageText(entry.stage, t)}
                    {entry.total ? ` · ${entry.current}/${entry.total}` : ''}
                  </span>
                </div>
                <Progress percent={syncStagePercent(entry)} status={syncStageStatus(entry)} showInfo={false} size="small" />
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
