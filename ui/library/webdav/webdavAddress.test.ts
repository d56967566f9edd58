import { describe, expect, it } from 'vitest';

import { webdavAuthorization, webdavFolderUrl, webdavNeedsPlainHttpConsent, webdavUrl } from './webdavAddress';

const base = { url: 'https://dav.example.com/remote.php/dav/files/me', directory: 'endless-board' };

describe('webdavUrl', () => {
  it.each([
    ['the directory alone', base, '', 'https://dav.example.com/remote.php/dav/files/me/endless-board'],
    ['a file below it', base, 'canvas/manifest.json', 'https://dav.example.com/remote.php/dav/files/me/endless-board/canvas/manifest.json'],
    ['a base address ending in "/"', { ...base, url: ' https://dav.example.com/dav/ ' }, 'canvas', 'https://dav.example.com/dav/endless-board/canvas'],
    ['a directory " /backup/ "', { ...base, directory: ' /backup/ ' }, 'assets/manifest.json', 'https://dav.example.com/remote.php/dav/files/me/backup/assets/manifest.json'],
    ['a blank directory', { ...base, directory: '  ' }, '', 'https://dav.example.com/remote.php/dav/files/me'],
    ['a space in a segment', { ...base, directory: 'my board' }, 'canvas', 'https://dav.example.com/remote.php/dav/files/me/my%20board/canvas'],
    ['non-ASCII segments', { ...base, directory: '画布/备份' }, 'a b/c', 'https://dav.example.com/remote.php/dav/files/me/%E7%94%BB%E5%B8%83/%E5%A4%87%E4%BB%BD/a%20b/c'],
    ['characters that would end a segment', { ...base, directory: 'a?b#c' }, 'x%y', 'https://dav.example.com/remote.php/dav/files/me/a%3Fb%23c/x%25y'],
    ['a path with stray slashes', base, '/canvas/files/', 'https://dav.example.com/remote.php/dav/files/me/endless-board/canvas/files'],
  ])('%s', (_case, settings, path, expected) => {
    expect(webdavUrl(settings, path)).toBe(expected);
  });

  it('ends a folder address with "/"', () => {
    expect(webdavFolderUrl({ ...base, url: 'http://127.0.0.1:8080/' }, 'canvas/files')).toBe('http://127.0.0.1:8080/endless-board/canvas/files/');
  });
});

describe('webdavAuthorization', () => {
  it.each([
    ['no credentials', '', '', undefined],
    ['a user and password', 'Aladdin', 'open sesame', 'Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=='],
    ['a password alone', '', 'secret', `Basic ${Buffer.from(':secret').toString('base64')}`],
    ['non-ASCII as UTF-8', 'ユーザー', 'pässwort', `Basic ${Buffer.from('ユーザー:pässwort', 'utf8').toString('base64')}`],
  ])('%s', (_case, username, password, expected) => {
    expect(webdavAuthorization({ username, password })).toBe(expected);
  });
});

describe('webdavNeedsPlainHttpConsent', () => {
  it.each([
    ['https with credentials', 'https://dav.example.com', 'me', 'pw', false],
    ['plain http with credentials', 'http://192.168.1.5:8080', 'me', 'pw', true],
    ['plain http with a user name only', ' HTTP://nas.local/dav', 'me', '', true],
    ['plain http without credentials', 'http://127.0.0.1:8080', '', '', false],
    ['upper-case https', 'HTTPS://dav.example.com', 'me', 'pw', false],
  ])('%s', (_case, url, username, password, expected) => {
    expect(webdavNeedsPlainHttpConsent({ url, username, password, directory: '' })).toBe(expected);
  });
});
