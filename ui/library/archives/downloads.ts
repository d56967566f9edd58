// Putting a medium or an archive into the user's Downloads folder.
import { isInDesktopShell } from '../../shell/bridge';
import { shellFetch } from '../../shell/shellFetch';
import { getImageBlob } from '../../canvas-model/media/imageStore';
import { getMediaBlob } from '../../canvas-model/media/mediaStore';
import { hasHttpScheme } from '../../canvas-model/media/storageKeys';
import { sanitizeFileName } from './names';
import { buildZip, writeZip, ZIP_READ_BYTES, type ZipEntry } from './zipContainer';

export const downloadTexts = {
  empty: '下载文件为空，请重新生成后再下载',
  missing: '本地文件不存在，请重新生成后再下载',
  failedStatus: (status: number) => `下载失败（HTTP ${status}）`,
  writeFailed: (message: string) => `无法写入下载文件夹：${message}`,
  unknown: '未知错误',
};

export interface DownloadRequest {
  url?: string;
  storageKey?: string;
  filename: string;
  kind?: string;
}

type Fetcher = (input: string) => Promise<Response>;

export interface DownloadDeps {
  getImageBlob(key: string): Promise<Blob | undefined>;
  getMediaBlob(key: string): Promise<Blob | undefined>;
  fetchRemote: Fetcher;
  fetchLocal: Fetcher;
  save(blob: Blob, fileName: string): Promise<string>;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || downloadTexts.unknown;
  if (typeof error === 'string' && error) return error;
  return downloadTexts.unknown;
}

function browserDownload(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken the blob by the next turn; a minute leaves room for a slow start.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** Writes into Downloads under the name, through the host's writer; its failures read as failed writes. */
async function writeToDownloads(name: string, fill: (write: (bytes: Uint8Array) => Promise<void>) => Promise<void>): Promise<void> {
  try {
    const files = await import('../../shell/files');
    const writer = files.openDownloadsWriter(name);
    await fill((bytes) => writer.write(bytes));
    await writer.close();
  } catch (error) {
    throw new Error(downloadTexts.writeFailed(errorText(error)));
  }
}

/** Saves the blob in Downloads under a safe form of the name (replacing a file of that name); returns the name used. */
export async function saveBlobToDownloads(blob: Blob, fileName: string): Promise<string> {
  if (blob.size === 0) throw new Error(downloadTexts.empty);
  const name = sanitizeFileName(fileName);
  if (!isInDesktopShell()) {
    browserDownload(blob, name);
    return name;
  }
  // Read in slices: a large medium is never copied whole into the page.
  await writeToDownloads(name, async (write) => {
    for (let at = 0; at < blob.size; at += ZIP_READ_BYTES) await write(new Uint8Array(await blob.slice(at, at + ZIP_READ_BYTES).arrayBuffer()));
  });
  return name;
}

/** Writes the archive of the entries straight into Downloads as it is made; returns the name used. */
export async function saveZipToDownloads(entries: readonly ZipEntry[], fileName: string): Promise<string> {
  const name = sanitizeFileName(fileName);
  if (!isInDesktopShell()) {
    browserDownload(await buildZip(entries), name);
    return name;
  }
  await writeToDownloads(name, (write) => writeZip(entries, write));
  return name;
}

const pageDeps: DownloadDeps = {
  getImageBlob,
  getMediaBlob,
  fetchRemote: (input) => shellFetch(input),
  fetchLocal: (input) => fetch(input),
  save: saveBlobToDownloads,
};

/** Saves a node's or a studio's medium: the stored blob, else what its address holds. Returns the saved name. */
export async function downloadMedia(request: DownloadRequest, deps: DownloadDeps = pageDeps): Promise<string> {
  let blob: Blob | undefined;
  if (request.storageKey) {
    blob = await (request.kind === 'image' ? deps.getImageBlob(request.storageKey) : deps.getMediaBlob(request.storageKey));
  }
  if (!blob && request.url) {
    const response = await (hasHttpScheme(request.url) ? deps.fetchRemote : deps.fetchLocal)(request.url);
    if (!response.ok) throw new Error(downloadTexts.failedStatus(response.status));
    blob = await response.blob();
  }
  if (!blob || blob.size === 0) throw new Error(downloadTexts.missing);
  return deps.save(blob, request.filename);
}
