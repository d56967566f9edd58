import { Button, Modal, Progress, Spin } from 'antd';
import { CheckCircle2, Download, ShieldCheck, TriangleAlert } from 'lucide-react';

import { appVersion } from '../../app/deployment';
import { useResolvedLanguage } from '../../app/i18n';
import { updateDialogTexts, type UpdateDialogTexts } from './updateDialogTexts';
import { formatUpdateSize, useUpdaterStore, type UpdaterState } from './updaterStore';

/** The download's share in whole percent, at most 100; 0 while no total was reported. */
export function downloadPercent(downloaded: number, total: number): number {
  if (!total) return 0;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

function Checking({ texts }: { texts: UpdateDialogTexts }) {
  return (
    <div className="flex flex-col items-center gap-4 py-8" data-update-panel="checking">
      <Spin size="large" />
      <p className="text-sm text-muted-foreground">{texts.checking}</p>
    </div>
  );
}

function Available({ texts, state }: { texts: UpdateDialogTexts; state: UpdaterState }) {
  return (
    <div className="flex flex-col gap-4" data-update-panel="available">
      <div className="flex items-start gap-3">
        <Download size={22} className="mt-0.5 shrink-0 text-primary" aria-hidden />
        <div>
          <p className="font-medium">{texts.available}</p>
          <p className="mt-1 text-sm text-muted-foreground">{texts.availableDescription}</p>
        </div>
      </div>
      <div className="grid grid-cols-2 gap-3 rounded-md border border-border p-3 text-sm">
        <div>
          <div className="text-muted-foreground">{texts.current}</div>
          <div className="font-mono">{appVersion}</div>
        </div>
        <div>
          <div className="text-muted-foreground">{texts.latest}</div>
          <div className="font-mono text-green-600 dark:text-green-400" data-update-latest>
            {state.latestVersion}
          </div>
        </div>
      </div>
      <div>
        <div className="mb-1 text-sm font-medium">{texts.notes}</div>
        <div className="max-h-40 overflow-y-auto whitespace-pre-wrap text-sm text-muted-foreground">{state.notes || texts.noNotes}</div>
      </div>
      <div className="flex items-center justify-between gap-3">
        <span className="inline-flex items-center gap-1.5 text-xs text-muted-foreground">
          <ShieldCheck size={14} aria-hidden />
          {texts.signed}
        </span>
        <span className="flex gap-2">
          <Button onClick={() => state.setOpen(false)}>{texts.later}</Button>
          <Button type="primary" onClick={() => void state.downloadAndInstall()} data-update-install>
            {texts.install}
          </Button>
        </span>
      </div>
    </div>
  );
}

function Downloading({ texts, state }: { texts: UpdateDialogTexts; state: UpdaterState }) {
  const installing = state.status === 'installing';
  const percent = installing ? 100 : downloadPercent(state.downloadedBytes, state.totalBytes);
  const received = !installing && state.downloadedBytes > 0;
  return (
    <div className="flex flex-col gap-3 py-2" data-update-panel={installing ? 'installing' : 'downloading'}>
      <p className="font-medium">{installing ? texts.installing : texts.downloading}</p>
      <p className="text-sm text-muted-foreground">{texts.downloadingHint}</p>
      <Progress percent={percent} status="active" showInfo={false} />
      {received && (
        <p className="text-xs text-muted-foreground" data-update-bytes>
          {formatUpdateSize(state.downloadedBytes)}
          {state.totalBytes > 0 && ` / ${formatUpdateSize(state.totalBytes)}`}
        </p>
      )}
    </div>
  );
}

function UpToDate({ texts, state }: { texts: UpdateDialogTexts; state: UpdaterState }) {
  return (
    <div className="flex flex-col items-center gap-3 py-6" data-update-panel="upToDate">
      <CheckCircle2 size={36} className="text-green-600 dark:text-green-400" aria-hidden />
      <p className="font-medium">{texts.upToDate}</p>
      <p className="text-sm text-muted-foreground">
        {texts.current} <span className="font-mono" data-update-current>{appVersion}</span>
      </p>
      <Button onClick={() => state.setOpen(false)}>{texts.close}</Button>
    </div>
  );
}

function Failed({ texts, state }: { texts: UpdateDialogTexts; state: UpdaterState }) {
  return (
    <div className="flex flex-col gap-4" data-update-panel="error">
      <div role="alert" className="flex gap-3 rounded-md border border-amber-500/40 bg-amber-500/10 p-3">
        <TriangleAlert size={20} className="mt-0.5 shrink-0 text-amber-600 dark:text-amber-400" aria-hidden />
        <div>
          <p className="font-medium">{texts.failed}</p>
          <p className="mt-1 text-sm text-muted-foreground">{texts.failedHint}</p>
        </div>
      </div>
      {state.error && (
        <details className="text-sm">
          <summary className="cursor-pointer text-muted-foreground">{texts.failed}</summary>
          <pre className="mt-2 whitespace-pre-wrap break-words font-mono text-xs" data-update-error>
            {state.error}
          </pre>
        </details>
      )}
      <div className="flex justify-end gap-2">
        <Button onClick={() => state.setOpen(false)}>{texts.close}</Button>
        <Button type="primary" onClick={() => void state.checkForUpdates(true)}>
          {texts.retry}
        </Button>
      </div>
    </div>
  );
}

function Panel({ texts, state }: { texts: UpdateDialogTexts; state: UpdaterState }) {
  switch (state.status) {
    case 'available':
      return <Available texts={texts} state={state} />;
    case 'downloading':
    case 'installing':
      return <Downloading texts={texts} state={state} />;
    case 'upToDate':
      return <UpToDate texts={texts} state={state} />;
    case 'error':
      return <Failed texts={texts} state={state} />;
    default:
      return <Checking texts={texts} />;
  }
}

export default function UpdateDialogView() {
  const state = useUpdaterStore();
  const texts = updateDialogTexts(useResolvedLanguage());
  const locked = state.status === 'downloading' || state.status === 'installing';
  return (
    <Modal
      open={state.open}
      title={texts.title}
      width={560}
      centered
      footer={null}
      closable={!locked}
      maskClosable={!locked}
      keyboard={!locked}
      onCancel={() => state.setOpen(false)}
    >
      <Panel texts={texts} state={state} />
    </Modal>
  );
}
