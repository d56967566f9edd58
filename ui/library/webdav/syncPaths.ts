// Where a stored blob lives on the share. A path read from a remote manifest is trusted only in
// the one form our own manifests use: a crafted manifest in a shared folder must not make us
// read or write anywhere else on the share.
import { sanitizeZipName, webdavFileExtension } from '../archives/names';

/** "<domain>/files/<key made safe>.<ext>". */
export function computedFilePath(domain: string, storageKey: string, mimeType: string): string {
  return `${domain}/files/${sanitizeZipName(storageKey)}.${webdavFileExtension(mimeType, storageKey)}`;
}

/** One plain name: no "." or "..", no separator, nothing percent-encoded, no space at either end. */
const plainSegment = (segment: string) =>
  segment !== '' && segment !== '.' && segment !== '..' && !/[/\\%]/.test(segment) && segment.trim() === segment && !/[\u0000-\u001f\u007f]/.test(segment);

/** The remote path when it is exactly "<domain>/files/<plain name>"; otherwise none. */
export function trustedRemotePath(domain: string, path: unknown): string | undefined {
  if (typeof path !== 'string') return undefined;
  const prefix = `${domain}/files/`;
  if (!path.startsWith(prefix)) return undefined;
  return plainSegment(path.slice(prefix.length)) ? path : undefined;
}

/** The path a file of this key is read from or written to. */
export function syncFilePath(domain: string, storageKey: string, mimeType: string, remotePath?: unknown): string {
  return trustedRemotePath(domain, remotePath) ?? computedFilePath(domain, storageKey, mimeType);
}
