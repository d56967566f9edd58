// The media half of a domain's run: fetch what the merge refers to and is missing here, then
// send up what the share lacks or holds at another size.
import type { ExportedFile } from '../archives/records';
import { getImageBlob, setImageBlob } from '../../canvas-model/media/imageStore';
import { getMediaBlob, setMediaBlob } from '../../canvas-model/media/mediaStore';
import { runLimited } from './runLimited';
import { syncFilePath } from './syncPaths';
import type { SyncDomainKey } from './syncDomains';
import { collectSyncKeys } from './syncKeys';
import { formatTransferSize } from './transferSize';
import type { WebdavTarget } from './webdavAddress';
import { webdavGet, webdavPut } from './webdavClient';

export const syncConcurrency = 3;

export interface MediaStep {
  stage: string;
  current: number;
  total: number;
}

const isImageKey = (key: string) => key.startsWith('image:');
export const localBlob = (key: string) => (isImageKey(key) ? getImageBlob(key) : getMediaBlob(key));
const storeBlob = (key: string, blob: Blob) => (isImageKey(key) ? setImageBlob(key, blob) : setMediaBlob(key, blob));

/** The remote entries by storage key; of two for one key the first counts. */
export function remoteFilesByKey(files: readonly unknown[]): Map<string, ExportedFile> {
  const byKey = new Map<string, ExportedFile>();
  for (const file of files) {
    if (file === null || typeof file !== 'object') continue;
    const entry = file as Partial<ExportedFile>;
    if (typeof entry.storageKey !== 'string' || byKey.has(entry.storageKey)) continue;
    byKey.set(entry.storageKey, entry as ExportedFile);
  }
  return byKey;
}

export interface DownloadContext {
  settings: WebdavTarget;
  domain: SyncDomainKey;
  step(event: MediaStep): void;
  /** Called with each key stored, before the merge that refers to it is applied. */
  stored?(key: string): void;
}

export async function downloadMissingMedia(context: DownloadContext, merged: unknown, remoteFiles: Map<string, ExportedFile>): Promise<void> {
  const keys = collectSyncKeys(merged);
  const queue: ExportedFile[] = [];
  for (const [n, key] of keys.entries()) {
    const file = remoteFiles.get(key);
    if (file && !(await localBlob(key))) queue.push(file);
    context.step({ stage: '检查缺失媒体', current: n + 1, total: keys.length });
  }
  if (queue.length === 0) {
    context.step({ stage: '媒体已齐全', current: 1, total: 1 });
    return;
  }
  let done = 0;
  await runLimited(queue, syncConcurrency, async (file) => {
    const mimeType = typeof file.mimeType === 'string' ? file.mimeType : '';
    const expected = typeof file.bytes === 'number' && Number.isSafeInteger(file.bytes) && file.bytes > 0 ? file.bytes : undefined;
    const blob = await webdavGet(context.settings, syncFilePath(context.domain, file.storageKey, mimeType, file.path), expected);
    // Missing on the server, or not the file the manifest describes (cut short): left for a later run.
    const complete = blob && (typeof file.bytes !== 'number' || blob.size === file.bytes);
    if (blob && complete) {
      await storeBlob(file.storageKey, blob.type ? blob : blob.slice(0, blob.size, mimeType));
      context.stored?.(file.storageKey);
    }
    done += 1;
    context.step({ stage: '下载媒体', current: done, total: queue.length });
  });
}

export interface UploadOutcome {
  files: ExportedFile[];
  uploadedFiles: number;
  uploadedBytes: number;
}

export async function uploadChangedMedia(
  context: DownloadContext,
  merged: unknown,
  remoteFiles: Map<string, ExportedFile>,
): Promise<UploadOutcome> {
  const keys = collectSyncKeys(merged);
  const files: ExportedFile[] = [];
  const queue: { file: ExportedFile; blob: Blob }[] = [];
  for (const [n, key] of keys.entries()) {
    const remote = remoteFiles.get(key);
    const blob = await localBlob(key);
    if (!blob) {
      if (remote) files.push(remote);
    } else {
      const mimeType = blob.type || (typeof remote?.mimeType === 'string' && remote.mimeType) || 'application/octet-stream';
      const file: ExportedFile = { storageKey: key, path: syncFilePath(context.domain, key, mimeType, remote?.path), mimeType, bytes: blob.size };
      files.push(file);
      // A remote entry whose path we do not trust says nothing of what lies at ours.
      if (!remote || remote.bytes !== blob.size || remote.path !== file.path) queue.push({ file, blob });
    }
    context.step({ stage: '检查本地媒体', current: n + 1, total: keys.length });
  }
  if (queue.length === 0) {
    context.step({ stage: '媒体无需上传', current: 1, total: 1 });
    return { files, uploadedFiles: 0, uploadedBytes: 0 };
  }
  let done = 0;
  let uploadedBytes = 0;
  await runLimited(queue, syncConcurrency, async ({ file, blob }) => {
    await webdavPut(context.settings, file.path, blob, file.mimeType);
    done += 1;
    uploadedBytes += blob.size;
    context.step({ stage: `上传媒体 ${formatTransferSize(blob.size)}`, current: done, total: queue.length });
  });
  return { files, uploadedFiles: queue.length, uploadedBytes };
}
