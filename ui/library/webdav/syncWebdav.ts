// One synchronisation with a WebDAV share: the four domains side by side, each reading the
// remote manifest, merging item by item, fetching and applying what is missing here, sending up
// what the share lacks, and writing its manifest anew.
import { t } from '../../app/i18n';
import { useAssetStore } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { archiveApp, type ExportedFile } from '../archives/records';
import { beginPull } from './syncCleanup';
import { localFailure, syncDomainTable, type SyncDomain, type SyncDomainKey } from './syncDomains';
import { downloadMissingMedia, remoteFilesByKey, uploadChangedMedia } from './syncMedia';
import { formatTransferSize } from './transferSize';
import type { WebdavTarget } from './webdavAddress';
import { webdavGet, webdavManifestName, webdavPut } from './webdavClient';
import { WebdavError } from './webdavRequest';

export interface SyncProgress {
  domain?: SyncDomainKey;
  stage: string;
  current?: number;
  total?: number;
  status: 'active' | 'success' | 'exception';
}

export interface SyncResult {
  syncedAt: string;
  mergedRemote: boolean;
  projects: number;
  assets: number;
  imageLogs: number;
  videoLogs: number;
  files: number;
  manifestBytes: number;
  uploadedFiles: number;
  uploadedBytes: number;
}

export interface SyncManifest {
  app: string;
  version: number;
  domain: SyncDomainKey;
  exportedAt: string;
  data: Record<string, unknown[]>;
  files: ExportedFile[];
}

interface DomainOutcome {
  key: SyncDomainKey;
  count: number;
  mergedRemote: boolean;
  files: number;
  manifestBytes: number;
  uploadedFiles: number;
  uploadedBytes: number;
}

type OnProgress = (event: SyncProgress) => void;

const invalidManifest = (domain: SyncDomainKey) => new WebdavError('invalidManifest', t('config.webdav.errors.invalidManifest', { domain }));
const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);

/** The domain's remote list and files; none when the share holds no manifest (or an empty one). */
export async function readRemoteManifest(settings: WebdavTarget, domain: SyncDomain): Promise<{ list: unknown[]; files: unknown[] } | undefined> {
  const blob = await webdavGet(settings, `${domain.key}/${webdavManifestName}`);
  if (!blob) return undefined;
  let manifest: unknown;
  try {
    manifest = JSON.parse(await blob.text());
  } catch {
    throw invalidManifest(domain.key);
  }
  if (!isRecord(manifest) || manifest.app !== archiveApp || manifest.domain !== domain.key) throw invalidManifest(domain.key);
  let list: unknown[] = [];
  if (manifest.data !== undefined) {
    const held = isRecord(manifest.data) ? manifest.data[domain.listField] : undefined;
    // A list we cannot read must not be merged as if it were empty.
    if (!Array.isArray(held)) throw invalidManifest(domain.key);
    list = held;
  }
  return { list, files: Array.isArray(manifest.files) ? manifest.files : [] };
}

export function manifestText(domain: SyncDomain, list: unknown[], files: ExportedFile[], exportedAt = new Date()): string {
  const manifest: SyncManifest = { app: archiveApp, version: 1, domain: domain.key, exportedAt: exportedAt.toISOString(), data: { [domain.listField]: list }, files };
  return JSON.stringify(manifest, null, 2);
}

export async function syncDomain(settings: WebdavTarget, onProgress: OnProgress, domain: SyncDomain): Promise<DomainOutcome> {
  const emit = (stage: string, counts?: { current: number; total: number }, status: SyncProgress['status'] = 'active') =>
    onProgress({ domain: domain.key, stage, ...counts, status });
  const pull = beginPull(domain.key);
  try {
    if (domain.loadFailed()) throw localFailure('localLoadFailed', domain.key);
    emit('读取远端清单');
    const remote = await readRemoteManifest(settings, domain);
    emit('读取本地数据');
    const local = await domain.localData();
    let list: unknown[] = remote ? domain.mergeData(local, remote.list) : local;
    const remoteFiles = remoteFilesByKey(remote?.files ?? []);
    const context = { settings, domain: domain.key, step: (e: { stage: string; current: number; total: number }) => emit(e.stage, e) };
    if (remote) {
      pull.hold(list);
      emit('下载缺失媒体');
      await downloadMissingMedia({ ...context, stored: pull.stored }, list, remoteFiles);
      emit('写入本地合并结果');
      list = await domain.applyData(list as Record<string, unknown>[]);
    }
    emit('上传新增媒体');
    const upload = await uploadChangedMedia(context, list, remoteFiles);
    const text = manifestText(domain, list, upload.files);
    const blob = new Blob([text], { type: 'application/json' });
    emit(`上传清单 ${formatTransferSize(blob.size)}`);
    await webdavPut(settings, `${domain.key}/${webdavManifestName}`, blob, 'application/json');
    emit('完成', { current: 1, total: 1 }, 'success');
    return {
      key: domain.key,
      count: list.length,
      mergedRemote: remote !== undefined,
      files: upload.files.length,
      manifestBytes: blob.size,
      uploadedFiles: upload.uploadedFiles,
      uploadedBytes: upload.uploadedBytes,
    };
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : t('config.webdav.errors.syncFailed');
    emit(message, undefined, 'exception');
    throw error;
  } finally {
    pull.end();
  }
}

/** Resolves once both the project list and My Assets have been loaded (or failed to load). */
export function waitForHydration(): Promise<void> {
  const ready = () => useCanvasStore.getState().hydrated && useAssetStore.getState().hydrated;
  if (ready()) return Promise.resolve();
  return new Promise((resolve) => {
    const check = () => {
      if (!ready()) return;
      stopCanvas();
      stopAssets();
      resolve();
    };
    const stopCanvas = useCanvasStore.subscribe(check);
    const stopAssets = useAssetStore.subscribe(check);
  });
}

let running: Promise<unknown> | undefined;

/** Settles when the last run's domains have all ended, also those still going after a failure. */
export const whenSyncSettled = (): Promise<void> => (running ?? Promise.resolve()).then(() => undefined);

export async function syncWebdav(settings: WebdavTarget, onProgress: OnProgress = () => undefined): Promise<SyncResult> {
  onProgress({ stage: '等待本地数据加载', status: 'active' });
  await waitForHydration();
  const runs = syncDomainTable.map((domain) => syncDomain(settings, onProgress, domain));
  running = Promise.allSettled(runs);
  // The first failure is the run's; the other domains go on to their own end.
  const outcomes = await Promise.all(runs);
  const count = (key: SyncDomainKey) => outcomes.find((o) => o.key === key)?.count ?? 0;
  const sum = (field: 'files' | 'manifestBytes' | 'uploadedFiles' | 'uploadedBytes') => outcomes.reduce((total, o) => total + o[field], 0);
  const result: SyncResult = {
    syncedAt: new Date().toISOString(),
    mergedRemote: outcomes.some((o) => o.mergedRemote),
    projects: count('canvas'),
    assets: count('assets'),
    imageLogs: count('image-workbench'),
    videoLogs: count('video-workbench'),
    files: sum('files'),
    manifestBytes: sum('manifestBytes'),
    uploadedFiles: sum('uploadedFiles'),
    uploadedBytes: sum('uploadedBytes'),
  };
  onProgress({ stage: '同步完成', status: 'success' });
  return result;
}
