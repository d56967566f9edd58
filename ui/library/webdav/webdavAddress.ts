// Addresses and credentials of a WebDAV share: pure rules, shared by the client and the tab.
import type { WebdavSettings } from '../../ai/types';

export type WebdavTarget = Pick<WebdavSettings, 'url' | 'username' | 'password' | 'directory'>;

/** A path piece trimmed of spaces and of leading and trailing "/". */
const trimPiece = (piece: string) => piece.trim().replace(/^\/+|\/+$/g, '');

/** The base address: trimmed, without its trailing "/". */
export function webdavBaseUrl(settings: Pick<WebdavTarget, 'url'>): string {
  return settings.url.trim().replace(/\/+$/, '');
}

/** The pieces joined by "/", each trimmed; empty pieces drop out. */
export function joinWebdavPath(...pieces: string[]): string {
  return pieces.map(trimPiece).filter(Boolean).join('/');
}

/** The address of `path` below the configured directory, each segment percent-encoded. */
export function webdavUrl(settings: Pick<WebdavTarget, 'url' | 'directory'>, path = ''): string {
  const base = webdavBaseUrl(settings);
  const rel = joinWebdavPath(settings.directory, path);
  return rel ? `${base}/${rel.split('/').map(encodeURIComponent).join('/')}` : base;
}

/**
 * A folder's address ends with "/": without it some servers answer MKCOL with 409 and
 * PROPFIND with a redirect.
 */
export function webdavFolderUrl(settings: Pick<WebdavTarget, 'url' | 'directory'>, path = ''): string {
  return `${webdavUrl(settings, path)}/`;
}

/** "Basic" credentials over the UTF-8 bytes of "user:password"; none when both are empty. */
export function webdavAuthorization(settings: Pick<WebdavTarget, 'username' | 'password'>): string | undefined {
  if (!settings.username && !settings.password) return undefined;
  const bytes = new TextEncoder().encode(`${settings.username}:${settings.password}`);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `Basic ${btoa(binary)}`;
}

/** Credentials would travel unencrypted: the user confirms before any request. */
export function webdavNeedsPlainHttpConsent(settings: WebdavTarget): boolean {
  return webdavAuthorization(settings) !== undefined && !/^https:/i.test(settings.url.trim());
}
