// The tab's test and sync, kept outside the panel: a run outlives the dialog that started it,
// still reports its outcome, and the reopened tab finds it busy; a second run never starts
// beside one still going.
import { create } from 'zustand';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { WebdavSettings } from '../../ai/types';
import { t } from '../../app/i18n';
import { webdavNeedsPlainHttpConsent } from '../../library/webdav/webdavAddress';
import type { SyncDomainKey } from '../../library/webdav/syncLabels';
import { formatSyncBytes, initialSyncProgress, type DomainProgress } from './syncStages';

export const loadWebdavOperations = () => import('../../library/webdav/webdavOperations');

export interface WebdavRunState {
  testing: boolean;
  syncing: boolean;
  /** The overall stage text; empty when nothing was run since the tab was shown. */
  stage: string;
  progress: Record<SyncDomainKey, DomainProgress>;
}

export const useWebdavRun = create<WebdavRunState>()(() => ({ testing: false, syncing: false, stage: '', progress: initialSyncProgress() }));

export interface RunNotifier {
  success(text: string): unknown;
  error(text: string): unknown;
}

/** Asks whether the credentials may cross the network unencrypted. */
export type PlainHttpConfirm = () => Promise<boolean>;

let asking = false;
let shownPanels = 0;

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** The settings to run with, or none when the action must not start (told to the user). */
async function settingsToRun(notify: RunNotifier, confirm: PlainHttpConfirm): Promise<WebdavSettings | undefined> {
  const { testing, syncing } = useWebdavRun.getState();
  if (testing || syncing || asking) return undefined;
  if (!useAiConfigStore.getState().webdav.url.trim()) {
    notify.error(t('config.webdav.missingUrl'));
    return undefined;
  }
  asking = true;
  try {
    const settings = await useAiConfigStore.readyWebdav();
    if (webdavNeedsPlainHttpConsent(settings) && !(await confirm())) return undefined;
    // Busy again meanwhile (another panel's click): this one does not start.
    const now = useWebdavRun.getState();
    return now.testing || now.syncing ? undefined : settings;
  } finally {
    asking = false;
  }
}

export async function runWebdavTest(notify: RunNotifier, confirm: PlainHttpConfirm): Promise<void> {
  const settings = await settingsToRun(notify, confirm);
  if (!settings) return;
  useWebdavRun.setState({ testing: true });
  try {
    const { testWebdavConnection } = await loadWebdavOperations();
    await testWebdavConnection(settings);
    notify.success(t('config.webdav.available'));
  } catch (error) {
    notify.error(errorText(error, t('config.webdav.testFailed')));
  } finally {
    useWebdavRun.setState({ testing: false });
  }
}

export async function runWebdavSync(notify: RunNotifier, confirm: PlainHttpConfirm): Promise<void> {
  const settings = await settingsToRun(notify, confirm);
  if (!settings) return;
  useWebdavRun.setState({ syncing: true, stage: t('config.webdav.preparing'), progress: initialSyncProgress() });
  const operations = await loadWebdavOperations().catch((error: unknown) => error as Error);
  // After the failure the stage text keeps it; the other domains' rows still move.
  let failed = false;
  try {
    if (operations instanceof Error) throw operations;
    const result = await operations.syncWebdav(settings, (event) => {
      useWebdavRun.setState((s) => ({
        stage: failed ? s.stage : event.stage,
        progress: event.domain
          ? { ...s.progress, [event.domain]: { stage: event.stage, current: event.current ?? 0, total: event.total ?? 0, status: event.status } }
          : s.progress,
      }));
    });
    useAiConfigStore.getState().updateWebdavConfig('lastSyncedAt', result.syncedAt);
    notify.success(
      t('config.webdav.completed', {
        projects: result.projects,
        assets: result.assets,
        records: result.imageLogs + result.videoLogs,
        files: result.uploadedFiles,
        bytes: formatSyncBytes(result.uploadedBytes),
      }),
    );
  } catch (error) {
    failed = true;
    const message = errorText(error, t('config.webdav.failed'));
    useWebdavRun.setState({ stage: message });
    notify.error(message);
  } finally {
    // A failed run answers at once, but its other domains run on: the next may start after them.
    if (!(operations instanceof Error)) await operations.whenSyncSettled();
    useWebdavRun.setState({ syncing: false });
    if (shownPanels === 0) forgetProgress();
  }
}

function forgetProgress(): void {
  useWebdavRun.setState({ stage: '', progress: initialSyncProgress() });
}

/** A panel shows the tab; its progress list goes with the last one closed unless a run is going. */
export function showWebdavPanel(): () => void {
  shownPanels += 1;
  return () => {
    shownPanels -= 1;
    const { syncing } = useWebdavRun.getState();
    if (shownPanels === 0 && !syncing) forgetProgress();
  };
}
