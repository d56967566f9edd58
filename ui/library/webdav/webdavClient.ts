// The operations the synchronisation and the settings tab use: folders, files and the
// connection test. Folders made once are remembered for the page's life.
import { joinWebdavPath, webdavBaseUrl, webdavFolderUrl, webdavUrl, type WebdavTarget } from './webdavAddress';
import {
  discardBody,
  readBodyWithin,
  throwWebdavResponseError,
  webdavError,
  webdavLimits,
  webdavRequest,
} from './webdavRequest';
import { webdavGetInPieces } from './webdavPieces';

export const webdavManifestName = 'manifest.json';

const ensuredDirectories = new Set<string>();
// Domains running side by side ask for the same folders: one request serves them all.
const ensuring = new Map<string, Promise<void>>();

const isSuccess = (status: number) => status >= 200 && status < 300;

/** The share's root, for folder paths that already include the directory. */
const atRoot = (settings: WebdavTarget): WebdavTarget => ({ ...settings, directory: '' });

/** Whether a folder exists (relative to the base address). */
export async function webdavPathExists(settings: WebdavTarget, path: string): Promise<boolean> {
  const response = await webdavRequest(settings, webdavFolderUrl(atRoot(settings), path), { method: 'PROPFIND', headers: { Depth: '0' } });
  discardBody(response);
  return isSuccess(response.status);
}

/** One folder, whose parent exists: made, or found there already. */
async function ensureFolder(settings: WebdavTarget, path: string): Promise<void> {
  const response = await webdavRequest(settings, webdavFolderUrl(atRoot(settings), path), { method: 'MKCOL' });
  // 405: it is there already; 423: locked, perhaps by a client making it right now.
  if (isSuccess(response.status) || ((response.status === 405 || response.status === 423) && (await webdavPathExists(settings, path)))) {
    discardBody(response);
    return;
  }
  await throwWebdavResponseError(response, 'directoryFailed');
}

/** Makes every folder of `path` (relative to the base address), shortest first. */
export async function ensureDirectory(settings: WebdavTarget, path: string): Promise<void> {
  const segments = joinWebdavPath(path).split('/').filter(Boolean);
  for (let n = 1; n <= segments.length; n += 1) {
    const prefix = segments.slice(0, n).join('/');
    const key = `${webdavBaseUrl(settings)}:${prefix}`;
    if (ensuredDirectories.has(key)) continue;
    let made = ensuring.get(key);
    if (!made) {
      made = ensureFolder(settings, prefix)
        .then(() => void ensuredDirectories.add(key))
        .finally(() => ensuring.delete(key));
      ensuring.set(key, made);
    }
    await made;
  }
}

/** The configured directory, made when missing. */
export async function ensureBaseDirectory(settings: WebdavTarget): Promise<void> {
  if (!webdavBaseUrl(settings)) throw webdavError('urlRequired');
  await ensureDirectory(settings, settings.directory);
}

/** The folder a file below the directory goes into. */
export async function ensureParentDirectory(settings: WebdavTarget, filePath: string): Promise<void> {
  const parent = joinWebdavPath(filePath).split('/').slice(0, -1).join('/');
  if (parent) await ensureDirectory(settings, joinWebdavPath(settings.directory, parent));
}

/** A file below the directory; none when it is missing or empty. One known to be large comes in pieces. */
export async function webdavGet(settings: WebdavTarget, path: string, expectedBytes?: number): Promise<Blob | null> {
  await ensureBaseDirectory(settings);
  const url = webdavUrl(settings, path);
  if (expectedBytes !== undefined && expectedBytes > webdavLimits.pieceBytes) {
    const pieces = await webdavGetInPieces(settings, url, expectedBytes);
    if (pieces !== 'whole') return pieces && pieces.size > 0 ? pieces : null;
  }
  const response = await webdavRequest(settings, url, { method: 'GET' });
  if (response.status === 404) {
    discardBody(response);
    return null;
  }
  if (!isSuccess(response.status)) await throwWebdavResponseError(response, 'downloadFailed');
  const blob = await readBodyWithin(response, webdavLimits.bodyMs, () => webdavError('downloadTimeout'));
  return blob.size > 0 ? blob : null;
}

/** Writes a file below the directory, making its folders first. */
export async function webdavPut(settings: WebdavTarget, path: string, blob: Blob, type = 'application/octet-stream'): Promise<void> {
  if (blob.size === 0) throw webdavError('emptyUpload');
  await ensureBaseDirectory(settings);
  await ensureParentDirectory(settings, path);
  const response = await webdavRequest(settings, webdavUrl(settings, path), { method: 'PUT', headers: { 'Content-Type': type }, body: blob });
  if (!isSuccess(response.status)) await throwWebdavResponseError(response, 'uploadFailed');
  discardBody(response);
}

/** Succeeds when the directory is there (made when missing) and the server lets us list it. */
export async function testWebdavConnection(settings: WebdavTarget): Promise<void> {
  await ensureBaseDirectory(settings);
  const response = await webdavRequest(settings, webdavFolderUrl(settings), { method: 'PROPFIND', headers: { Depth: '0' } });
  if (!isSuccess(response.status)) await throwWebdavResponseError(response, 'testFailed');
  discardBody(response);
}
