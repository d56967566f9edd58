// The WebDAV client against a server that misbehaves on purpose: silent, slow, failing with long
// or endless error pages. Limits are shortened here; the client's own are 120 seconds.
import { createHash } from 'node:crypto';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { i18n } from '../../ui/app/i18n';
import type { WebdavTarget } from '../../ui/library/webdav/webdavAddress';
import { ensureDirectory, testWebdavConnection, webdavGet, webdavPut } from '../../ui/library/webdav/webdavClient';
import { blobFoldBytes, webdavLimits, webdavPieceBytes, webdavTimeoutMs } from '../../ui/library/webdav/webdavRequest';
import { startKit, type Answer, type Kit } from '../server-kit';
import { patternSha256 } from '../server-kit/pattern';
import { webdavFailureOf } from './webdav-failure';

const text = (key: string, values?: Record<string, unknown>) => i18n.t(`config.webdav.errors.${key}`, values);

const errorPage = `<!DOCTYPE HTML>\n<html><head>\n<title>500 Internal Server Error</title>\n</head><body>\n<h1>Internal Server Error</h1>\n<p>The server encountered an internal error or misconfiguration and was unable to complete your request.</p>\n</body></html>\n`;

describe('the WebDAV client against a faulty server', () => {
  let kit: Kit;
  let n = 0;
  // The share's root is the kit's plain listener; each case has its own folder below it.
  const target = (): WebdavTarget => ({ url: kit.plainUrl(`/share-${(n += 1)}`), username: 'me', password: 'pw', directory: '' });
  const answer = (method: string, t: WebdavTarget, path: string, a: Answer) =>
    kit.route({ origin: kit.plainHttp!, method, path: `${new URL(t.url).pathname}/${path}`, answer: a });

  beforeAll(async () => {
    kit = await startKit({ proxy: false });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    webdavLimits.requestMs = webdavTimeoutMs;
    webdavLimits.bodyMs = webdavTimeoutMs;
    webdavLimits.pieceBytes = webdavPieceBytes;
  });
  afterAll(async () => {
    await kit?.close();
  });

  it('gives up on a server that does not answer within the limit', async () => {
    webdavLimits.requestMs = 300;
    const t = target();
    answer('GET', t, 'canvas/manifest.json', { delayMs: 5000, body: 'late' });
    const error = await webdavFailureOf(webdavGet(t, 'canvas/manifest.json'));
    expect(error.message).toBe(text('requestTimeout'));
  });

  it('gives up on a body that does not arrive within the limit', async () => {
    webdavLimits.bodyMs = 300;
    const t = target();
    answer('GET', t, 'canvas/files/a.png', { chunks: ['a', 'b', 'c'], chunkDelayMs: 2000 });
    const error = await webdavFailureOf(webdavGet(t, 'canvas/files/a.png'));
    expect(error.message).toBe(text('downloadTimeout'));
  });

  it('gathers a large download into its blob as it arrives, never holding the whole body as raw pieces', async () => {
    const size = 12 * 1024 * 1024 + 5;
    const t = target();
    answer('GET', t, 'canvas/files/v.mp4', { headers: { 'content-type': 'video/mp4' }, generate: { size, chunkSize: 64 * 1024 } });
    // The raw bytes (not blobs) handed to each new blob: what the page held at once to make it.
    const raw: number[] = [];
    const RealBlob = Blob;
    vi.stubGlobal(
      'Blob',
      class extends RealBlob {
        constructor(parts: BlobPart[] = [], options?: BlobPropertyBag) {
          raw.push(parts.reduce((n, p) => n + (p instanceof RealBlob ? 0 : typeof p === 'string' ? p.length : (p as ArrayBufferView).byteLength), 0));
          super(parts, options);
        }
      },
    );
    const blob = (await webdavGet(t, 'canvas/files/v.mp4'))!;
    vi.unstubAllGlobals();
    expect(blob.size).toBe(size);
    expect(blob.type).toBe('video/mp4');
    expect(createHash('sha256').update(new Uint8Array(await blob.arrayBuffer())).digest('hex')).toBe(patternSha256(size));
    expect(Math.max(...raw)).toBeLessThan(blobFoldBytes + 64 * 1024 + 1);
  });

  it.each([
    ['ignores ranges and sends the whole file', [{ generate: { size: 300_000 } }]],
    ['refuses the first ranged request outright (its cross-origin rules may not allow the header)', [{ drop: { after: 'headers' as const } }, { generate: { size: 300_000 } }]],
  ])('gets a large file whole from a share that %s', async (_case, answers) => {
    webdavLimits.pieceBytes = 64 * 1024;
    const t = target();
    kit.route({ origin: kit.plainHttp!, method: 'GET', path: `${new URL(t.url).pathname}/canvas/files/v.mp4`, answers });
    const blob = (await webdavGet(t, 'canvas/files/v.mp4', 300_000))!;
    expect(blob.size).toBe(300_000);
    expect(createHash('sha256').update(new Uint8Array(await blob.arrayBuffer())).digest('hex')).toBe(patternSha256(300_000));
    const ranges = kit.requests({ prefix: new URL(t.url).pathname }).filter((r) => r.method === 'GET').map((r) => r.headers.range ?? 'whole');
    expect(ranges).toEqual(answers.length === 1 ? ['bytes=0-65535'] : ['bytes=0-65535', 'whole']);
  });

  it('reports a download cut mid-body as a connection failure', async () => {
    const t = target();
    answer('GET', t, 'canvas/files/a.png', { generate: { size: 100_000, chunkSize: 1000, chunkDelayMs: 5 }, drop: { after: 20_000 } });
    const error = await webdavFailureOf(webdavGet(t, 'canvas/files/a.png'));
    expect(error.message).toBe(text('connectionFailed'));
  });

  it.each([
    ['a test', (t: WebdavTarget) => testWebdavConnection(t), 'PROPFIND', '', 'testFailed'],
    ['a folder', (t: WebdavTarget) => ensureDirectory(t, 'canvas'), 'MKCOL', 'canvas/', 'directoryFailed'],
    ['a download', (t: WebdavTarget) => webdavGet(t, 'm.json'), 'GET', 'm.json', 'downloadFailed'],
    ['an upload', (t: WebdavTarget) => webdavPut(t, 'm.json', new Blob(['{}'])), 'PUT', 'm.json', 'uploadFailed'],
  ])('reports a server error on %s with its status and the start of its page on one line', async (_case, work, method, path, fallback) => {
    const t = target();
    answer(method, t, path, { status: 500, headers: { 'content-type': 'text/html' }, body: errorPage });
    const error = await webdavFailureOf(work(t));
    const detail = ` ${errorPage.replace(/\s+/g, ' ').trim().slice(0, 120)}`;
    expect(error.message).toBe(text('responseFailed', { fallback: text(fallback), status: 500, detail }));
    expect(error.status).toBe(500);
  });

  it.each([
    ['403', 403, 'authenticationFailed'],
    ['404', 404, 'pathMissing'],
  ])('maps %s on the test to its own text', async (_case, status, key) => {
    const t = target();
    answer('PROPFIND', t, '', { status, body: 'no' });
    expect((await webdavFailureOf(testWebdavConnection(t))).message).toBe(text(key));
  });

  it('reads only the start of a huge error page, and does not wait for an endless one', async () => {
    const huge = target();
    answer('PUT', huge, 'x.bin', { status: 507, generate: { size: 64 * 1024 * 1024, chunkSize: 65536 } });
    const error = await webdavFailureOf(webdavPut(huge, 'x.bin', new Blob(['x'])));
    expect(error.message.startsWith(text('responseFailed', { fallback: text('uploadFailed'), status: 507, detail: '' }))).toBe(true);
    const endless = target();
    answer('PUT', endless, 'x.bin', { status: 502, chunks: ['Bad gateway'], hold: true });
    const second = await webdavFailureOf(webdavPut(endless, 'x.bin', new Blob(['x'])));
    expect(second.message).toBe(text('responseFailed', { fallback: text('uploadFailed'), status: 502, detail: ' Bad gateway' }));
  });

  it('takes "already there" only when the folder is found, and sends every folder address with "/"', async () => {
    const t = target();
    answer('MKCOL', t, 'a/', { status: 405, body: 'exists' });
    answer('PROPFIND', t, 'a/', { status: 207, body: '<not even xml' });
    answer('MKCOL', t, 'a/b/', { status: 405, body: '' });
    answer('PROPFIND', t, 'a/b/', { status: 404 });
    const error = await webdavFailureOf(ensureDirectory(t, 'a/b'));
    expect(error.message).toBe(text('responseFailed', { fallback: text('directoryFailed'), status: 405, detail: '' }));
    const paths = kit.requests({ prefix: new URL(t.url).pathname }).map((r) => `${r.method} ${r.path}`);
    const root = new URL(t.url).pathname;
    expect(paths).toEqual([`MKCOL ${root}/a/`, `PROPFIND ${root}/a/`, `MKCOL ${root}/a/b/`, `PROPFIND ${root}/a/b/`]);
  });
});
