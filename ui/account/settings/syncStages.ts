// How the tab shows the synchronisation's progress: its fixed stage texts through the catalogue,
// a bar's fill and state per domain.
import { syncDomains, type SyncDomainKey } from '../../library/webdav/syncLabels';
import { formatTransferSize } from '../../library/webdav/transferSize';

export const formatSyncBytes = formatTransferSize;

export interface DomainProgress {
  stage: string;
  current: number;
  total: number;
  status: 'active' | 'success' | 'exception' | 'normal';
}

export const syncDomainOrder = syncDomains;
export const waitingStage = '等待同步';

export function initialSyncProgress(): Record<SyncDomainKey, DomainProgress> {
  return Object.fromEntries(syncDomainOrder.map((d) => [d, { stage: waitingStage, current: 0, total: 0, status: 'normal' }])) as Record<SyncDomainKey, DomainProgress>;
}

const stageKeys: Record<string, string> = {
  [waitingStage]: 'waiting',
  等待本地数据加载: 'localWaiting',
  读取远端清单: 'remoteManifest',
  读取本地数据: 'localData',
  下载缺失媒体: 'downloadMedia',
  检查缺失媒体: 'checkMissingMedia',
  媒体已齐全: 'mediaReady',
  下载媒体: 'downloadMediaFile',
  写入本地合并结果: 'writeMerge',
  上传新增媒体: 'uploadMedia',
  检查本地媒体: 'checkLocalMedia',
  媒体无需上传: 'mediaSkipped',
  完成: 'complete',
  同步完成: 'syncComplete',
};

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** A stage as the tab shows it; an error message stays as it is. */
export function syncStageText(stage: string, t: Translate): string {
  const key = stageKeys[stage];
  if (key) return t(`config.webdav.stages.${key}`);
  if (stage.startsWith('上传媒体 ')) return t('config.webdav.stages.uploadMediaFile', { size: stage.slice(5) });
  if (stage.startsWith('上传清单 ')) return t('config.webdav.stages.uploadManifest', { size: stage.slice(5) });
  return stage;
}

const stagePercents: Record<string, number> = {
  [waitingStage]: 0,
  读取远端清单: 12,
  读取本地数据: 24,
  下载缺失媒体: 36,
  写入本地合并结果: 58,
  上传新增媒体: 66,
  媒体已齐全: 74,
  媒体无需上传: 74,
};

export function syncStagePercent(entry: Pick<DomainProgress, 'stage' | 'current' | 'total' | 'status'>): number {
  if (entry.status === 'success') return 100;
  if (entry.total) return Math.min(100, Math.round((entry.current / entry.total) * 100));
  if (entry.status === 'exception') return 100;
  const fixed = stagePercents[entry.stage];
  if (fixed !== undefined) return fixed;
  if (entry.stage.startsWith('上传清单')) return 90;
  return entry.status === 'active' ? 30 : 0;
}

export function syncStageStatus(entry: Pick<DomainProgress, 'status'>): 'success' | 'exception' | 'active' | 'normal' {
  return entry.status === 'success' || entry.status === 'exception' || entry.status === 'active' ? entry.status : 'normal';
}
