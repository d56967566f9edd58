// A server's request for a login (401 with WWW-Authenticate) must reach the page as a plain
// status: the WebDAV client maps it to its own text, and a login dialog of the web view would
// leave the request hanging until someone answers it.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { startApacheWebdav, type WebdavShare } from '../server-kit/webdav';
import { AppDriver, artifactsDir } from './app';

// What a WebDAV share that admits the page's origin sends on every answer, 401 included.
const cors = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, PUT, MKCOL, PROPFIND, OPTIONS',
  'access-control-allow-headers': 'Authorization, Depth, Content-Type',
  'access-control-max-age': '600',
};

/** The whole X screen, dialogs of the web view included (a driver screenshot shows the page only). */
function screenFile(name: string): string {
  mkdirSync(artifactsDir, { recursive: true });
  const file = join(artifactsDir, `${name}.png`);
  execFileSync('import', ['-window', 'root', file], { env: process.env });
  return file;
}

describe('a login request from a server the page fetches', () => {
  let kit: Kit;
  let app: AppDriver;
  let apache: WebdavShare;
  beforeAll(async () => {
    apache = await startApacheWebdav();
    kit = await startKit({ proxy: false });
    kit.route({
      origin: kit.plainHttp!,
      prefix: '/dav/',
      answer: { status: 401, headers: { ...cors, 'www-authenticate': 'Basic realm="x"', 'content-type': 'text/plain' }, body: 'login first' },
    });
    // Preflights carry no credentials and pass (the newest matching route wins).
    kit.route({ origin: kit.plainHttp!, method: 'OPTIONS', prefix: '/dav/', answer: { status: 204, headers: cors } });
    app = await AppDriver.launch();
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
    await apache?.close();
  });

  it('gives fetches the 401 as a status, and opens no login dialog for an image or a frame either', async () => {
    const url = kit.plainUrl('/dav/endless-board/');
    await app.session.execute(
      `window.__authProbe = null;
       const url = arguments[0];
       const attempt = (headers) => fetch(url, { method: 'PROPFIND', credentials: 'omit', headers })
         .then(async (r) => r.status + ' ' + (await r.text()), (e) => 'failed: ' + e);
       // An image goes with the web view's own credentials.
       const image = new Promise((done) => {
         const img = new Image();
         img.onload = () => done('image loaded');
         img.onerror = () => done('image failed');
         img.src = url + 'cover.png';
       });
       // A frame's own document is a main resource: the web view would ask for a login there.
       const frame = new Promise((done) => {
         const f = document.createElement('iframe');
         f.onload = () => done('frame settled');
         f.src = url + 'page.html';
         document.body.appendChild(f);
       });
       Promise.all([attempt({ Depth: '0' }), attempt({ Depth: '0', Authorization: 'Basic ' + btoa('user:wrong') }), image, frame])
         .then((got) => { window.__authProbe = got; });`,
      [url],
    );
    let settled: string[];
    try {
      settled = (await app.session.waitFor(
        () => app.session.execute<string[] | null>('return window.__authProbe;'),
        { what: 'every request to settle', timeoutMs: 30000 },
      ))!;
    } finally {
      // Looked at: the page alone, no login dialog over it.
      screenFile('authenticate-screen');
    }
    expect(settled).toEqual(['401 login first', '401 login first', 'image failed', 'frame settled']);
    // The server saw both, the second with the header the page set itself.
    const seen = kit.requests({ method: 'PROPFIND', prefix: '/dav/' });
    expect(seen.map((r) => r.headers.authorization ?? '')).toEqual(expect.arrayContaining(['', `Basic ${Buffer.from('user:wrong').toString('base64')}`]));
    expect(kit.requests({ method: 'GET', prefix: '/dav/' }).length).toBeGreaterThan(0);
    // The host's log reaches the test through the driver's pipe, after the page has moved on.
    await app.session
      .waitFor(async () => app.log().includes('refused a login request') || undefined, { what: 'the host to log the refused login request' })
      .catch((error: Error) => {
        // Which loads reached the share: the frame's document is the one the web view asks a login for.
        const reached = kit.requests({ prefix: '/dav/' }).map((r) => `${r.method} ${r.path}`);
        throw new Error(`${error.message}; the share saw ${reached.join(', ')}; the log ends with: ${app.log().slice(-600)}`);
      });
  });

  it("admits the page to the test share: Apache's CORS headers pass the window's checks, on a 401 too", async () => {
    const statuses = await app.session.evalAsync<unknown[]>(
      `const [base, user, password] = args;
       const send = (path, method, pass, extra = {}) => fetch(base + path, {
         method, credentials: 'omit', ...extra,
         headers: { Authorization: 'Basic ' + btoa(user + ':' + pass), ...(extra.headers || {}) },
       });
       const made = await send('/window/', 'MKCOL', password);
       const listed = await send('/window/', 'PROPFIND', password, { headers: { Depth: '0' } });
       const put = await send('/window/a.txt', 'PUT', password, { headers: { 'Content-Type': 'text/plain' }, body: 'from the window' });
       const got = await send('/window/a.txt', 'GET', password);
       const refused = await send('/window/', 'PROPFIND', 'wrong', { headers: { Depth: '0' } });
       return [made.status, listed.status, put.status, await got.text(), refused.status];`,
      [apache.url, apache.username, apache.password],
    );
    expect(statuses).toEqual([201, 207, 201, 'from the window', 401]);
    expect(apache.requests().filter((line) => line.startsWith('OPTIONS')).length).toBeGreaterThan(0);
  });
});
