// The WebDAV client against real servers: Apache's mod_dav and rclone's WebDAV server, each on
// loopback with one Basic user. What the client wrote is read back from the share's disk.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { i18n } from '../../ui/app/i18n';
import { webdavUrl, type WebdavTarget } from '../../ui/library/webdav/webdavAddress';
import { ensureDirectory, testWebdavConnection, webdavGet, webdavPathExists, webdavPut } from '../../ui/library/webdav/webdavClient';
import { webdavLimits, webdavPieceBytes, webdavRequest } from '../../ui/library/webdav/webdavRequest';
import { webdavFailureOf } from './webdav-failure';
import { rcloneCat, rcloneList, startApacheWebdav, startRcloneWebdav, type WebdavShare } from '../server-kit/webdav';

const text = (key: string) => i18n.t(`config.webdav.errors.${key}`);

/** Bytes of every value 0..255 and then some, so a text decoding on the way would show. */
function sampleBytes(size: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 7 + (i >> 8)) & 0xff;
  return bytes;
}

describe.each([
  ['Apache', startApacheWebdav],
  ['rclone', startRcloneWebdav],
])('the WebDAV client against %s', (_name, start) => {
  let share: WebdavShare;
  let settings: WebdavTarget;
  // Each case gets a directory of its own: the client remembers folders it made.
  let n = 0;
  const fresh = (patch: Partial<WebdavTarget> = {}): WebdavTarget => ({ ...settings, directory: `case-${(n += 1)}/endless board`, ...patch });

  beforeAll(async () => {
    share = await start();
    settings = { url: `${share.url}/`, username: share.username, password: share.password, directory: '' };
  }, 60_000);
  afterAll(async () => {
    await share?.close();
  });

  it('tests the connection by making the directory, segment by segment', async () => {
    const target = fresh();
    await testWebdavConnection(target);
    expect(statSync(join(share.root, target.directory)).isDirectory()).toBe(true);
    // Once more, now that everything is there.
    await testWebdavConnection({ ...target });
  });

  it.each([
    ['a wrong password', { password: 'wrong' }],
    ['no credentials', { username: '', password: '' }],
    ['a user of non-ASCII name', { username: 'ユーザー', password: 'pässwort' }],
  ])('answers %s with the login failure, and makes nothing', async (_case, patch) => {
    const target = fresh(patch);
    const error = await webdavFailureOf(testWebdavConnection(target));
    expect(error.message).toBe(text('authenticationFailed'));
    expect(error.status).toBe(401);
    expect(existsSync(join(share.root, target.directory.split('/')[0]!))).toBe(false);
  });

  it('fails without an address before any request', async () => {
    const error = await webdavFailureOf(testWebdavConnection(fresh({ url: '  ' })));
    expect(error.message).toBe(text('urlRequired'));
  });

  it('makes a folder twice, and twice side by side, without failing', async () => {
    const target = fresh();
    const path = `${target.directory}/canvas/files`;
    await ensureDirectory(target, path);
    // The client remembers it made the folder; another client asks again. Apache says it is
    // there already, rclone answers as if it had made it.
    const mkcol = (p: string) => webdavRequest(target, `${webdavUrl({ ...target, directory: '' }, p)}/`, { method: 'MKCOL' });
    expect((await mkcol(path)).status).toBe(share.kind === 'apache' ? 405 : 201);
    expect(await webdavPathExists(target, path)).toBe(true);
    await Promise.all([ensureDirectory(target, `${path}/a`), ensureDirectory(target, `${path}/a`), ensureDirectory({ ...target }, `${path}/b`)]);
    expect(statSync(join(share.root, path, 'a')).isDirectory()).toBe(true);
    expect(statSync(join(share.root, path, 'b')).isDirectory()).toBe(true);
    expect(await webdavPathExists(target, `${path}/missing`)).toBe(false);
  });

  it('puts a file and gets the same bytes and type back, making its folders first', async () => {
    const target = fresh();
    const bytes = sampleBytes(300_000);
    await webdavPut(target, 'canvas/files/image_a b.png', new Blob([bytes], { type: 'image/png' }), 'image/png');
    const same = (other: Uint8Array) => Buffer.from(other).equals(Buffer.from(bytes));
    expect(same(readFileSync(join(share.root, target.directory, 'canvas/files/image_a b.png')))).toBe(true);
    const got = await webdavGet(target, 'canvas/files/image_a b.png');
    expect(got).not.toBeNull();
    expect(same(new Uint8Array(await got!.arrayBuffer()))).toBe(true);
    // rclone's own client reads the same over WebDAV.
    expect(same(rcloneCat(share, `${target.directory}/canvas/files/image_a b.png`))).toBe(true);
    expect(rcloneList(share, target.directory)).toEqual(
      expect.arrayContaining([expect.objectContaining({ Path: 'canvas/files/image_a b.png', Size: bytes.length, IsDir: false })]),
    );
    expect(got!.type).toMatch(/^image\/png/);
  });

  it('gets a large file in ranges of the piece size, and one shorter than expected comes short', async () => {
    const target = fresh();
    webdavLimits.pieceBytes = 64 * 1024;
    try {
      const bytes = sampleBytes(300_000);
      const path = 'canvas/files/video_long.mp4';
      await webdavPut(target, path, new Blob([bytes], { type: 'video/mp4' }), 'video/mp4');
      const got = (await webdavGet(target, path, bytes.length))!;
      expect(Buffer.from(new Uint8Array(await got.arrayBuffer())).equals(Buffer.from(bytes))).toBe(true);
      expect(got.type).toMatch(/^video\/mp4/);
      // The manifest promises more than is there: a short last piece, or nothing left to give (416).
      expect((await webdavGet(target, path, 400_000))!.size).toBe(300_000);
      // Or less: the file comes longer than promised, never cut to the promised size.
      expect((await webdavGet(target, path, 299_000))!.size).toBe(299_001);
      const even = 'canvas/files/video_even.mp4';
      await webdavPut(target, even, new Blob([sampleBytes(4 * 64 * 1024)]), 'video/mp4');
      expect((await webdavGet(target, even, 400_000))!.size).toBe(4 * 64 * 1024);
      if (share.kind === 'apache') {
        const gets = share.requests().filter((l) => l.startsWith('GET ') && l.includes('video_long'));
        expect(gets.slice(0, 5).map((l) => l.split(' ').at(-1))).toEqual(Array(5).fill('206'));
        // Apache logs a request once its answer has gone out: the last one may not be written yet.
        await vi.waitFor(() => expect(share.requests().filter((l) => l.includes('video_even')).at(-1)).toMatch(/ 416$/));
      }
    } finally {
      webdavLimits.pieceBytes = webdavPieceBytes;
    }
  });

  it('writes a manifest over the old one', async () => {
    const target = fresh();
    const manifest = (v: number) => new Blob([JSON.stringify({ app: 'endless-board', version: v }, null, 2)], { type: 'application/json' });
    await webdavPut(target, 'assets/manifest.json', manifest(1), 'application/json');
    await webdavPut(target, 'assets/manifest.json', manifest(2), 'application/json');
    const got = await webdavGet(target, 'assets/manifest.json');
    expect(JSON.parse(await got!.text())).toEqual({ app: 'endless-board', version: 2 });
  });

  it('gets nothing for a missing file and for an empty one, and refuses an empty upload', async () => {
    const target = fresh();
    expect(await webdavGet(target, 'canvas/manifest.json')).toBeNull();
    await ensureDirectory(target, `${target.directory}/canvas`);
    // An empty file written by another client.
    expect((await webdavRequest(target, webdavUrl(target, 'canvas/manifest.json'), { method: 'PUT', body: '' })).status).toBeLessThan(300);
    expect(await webdavGet(target, 'canvas/manifest.json')).toBeNull();
    const error = await webdavFailureOf(webdavPut(target, 'canvas/files/x.png', new Blob([])));
    expect(error.message).toBe(text('emptyUpload'));
  });

  it('reports a wrong password on a file with the login failure', async () => {
    const target = fresh();
    await webdavPut(target, 'video-workbench/manifest.json', new Blob(['{}']), 'application/json');
    const error = await webdavFailureOf(webdavGet({ ...target, password: 'wrong' }, 'video-workbench/manifest.json'));
    expect(error.message).toBe(text('authenticationFailed'));
  });
});

describe('the WebDAV client without a server', () => {
  it('reports a closed port as a connection failure', async () => {
    const error = await webdavFailureOf(testWebdavConnection({ url: 'http://127.0.0.1:1', username: '', password: '', directory: 'x' }));
    expect(error.message).toBe(text('connectionFailed'));
  });
});
