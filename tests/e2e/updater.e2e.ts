// The update check against a local update server, and one install end to end: a signed
// fixture installer is downloaded, verified, started, and the host exits with code 0.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver, makeProfile } from './app';
import { INSTALLER, MANIFEST, updateFixture } from './support/updater';

const check = `try { return await window.__VELMORA_BRIDGE__.invoke('plugin:updater|check', { timeout: 20000 }); }
               catch (e) { return 'failed: ' + e; }`;

describe('updates from a local update server', () => {
  let kit: Kit;
  let app: AppDriver;
  let home: string;
  let fixture: ReturnType<typeof updateFixture>;
  let installer: string;
  let signature: string;
  const record = () => fixture.record;

  beforeAll(async () => {
    kit = await startKit({ proxy: false });
    home = makeProfile('updater');
    fixture = updateFixture(home);
    installer = fixture.installer;
    signature = fixture.signature;
    app = await AppDriver.launch({
      home,
      binary: fixture.wrapper,
      env: { VELMORA_TEST_CA_FILE: kit.caFile, ...fixture.env(kit.url(MANIFEST)) },
    });
  });
  afterAll(async () => {
    await app?.close().catch(() => {});
    await kit?.close();
  });

  const serve = (answer: Record<string, unknown>) => {
    kit.reset();
    kit.route({ method: 'GET', path: MANIFEST, answer });
  };
  const entry = () => ({ url: kit.url(INSTALLER), signature });

  it('answers the check table', async () => {
    type Row = { name: string; answer: Record<string, unknown>; expect: unknown };
    const rows: Row[] = [
      { name: '204', answer: { status: 204 }, expect: null },
      { name: 'same version', answer: { json: { version: '0.1.3', platforms: { 'linux-x86_64': entry() } } }, expect: null },
      { name: 'lower version', answer: { json: { version: '0.1.2', platforms: { 'linux-x86_64': entry() } } }, expect: null },
      { name: 'pre-release of the same', answer: { json: { version: '0.1.3-beta.1', url: 'https://x', signature: 's' } }, expect: null },
      {
        name: 'fallback key',
        answer: { json: { version: '0.2.0', notes: '修复', pub_date: '2026-01-02T03:04:05Z', platforms: { 'linux-x86_64': entry() } } },
        expect: { currentVersion: '0.1.3', version: '0.2.0', date: '2026-01-02T03:04:05Z', body: '修复' },
      },
      {
        name: 'no platform key',
        answer: { json: { version: '0.2.0', platforms: { 'windows-x86_64': entry() } } },
        expect: 'failed: None of the fallback platforms `linux-x86_64-bin, linux-x86_64` were found in the response `platforms` object',
      },
      {
        name: 'bad pub_date',
        answer: { json: { version: '0.2.0', pub_date: '2026-01-02 03:04', platforms: { 'linux-x86_64': entry() } } },
        expect: /^failed: failed to deserialize update response: /,
      },
      { name: 'no url', answer: { json: { version: '0.2.0', signature: 's' } }, expect: 'failed: the `url` field was not set on the updater response' },
      { name: 'server error', answer: { status: 500 }, expect: 'failed: Could not fetch a valid release JSON from the remote' },
    ];
    for (const row of rows) {
      serve(row.answer);
      const got = await app.session.evalAsync<unknown>(check);
      if (row.expect instanceof RegExp) expect(got, row.name).toMatch(row.expect);
      else if (row.expect && typeof row.expect === 'object') expect(got, row.name).toMatchObject(row.expect);
      else expect(got, row.name).toEqual(row.expect);
    }
    const req = (await kit.requests({ path: MANIFEST }))[0];
    expect(req.headers.accept).toBe('application/json');
    expect(req.headers['user-agent']).toBe('velmora-updater/0.1.3');
    expect(req.headers.cookie).toBeUndefined();
  });

  it('refuses an installer signed with another key, writing and starting nothing', async () => {
    serve({ json: { version: '0.2.0', platforms: { 'linux-x86_64-bin': { url: kit.url(INSTALLER), signature: fixture.otherSignature } } } });
    kit.route({ method: 'GET', path: INSTALLER, answer: { body: readFileSync(installer, 'utf8') } });
    const got = await app.session.evalAsync<{ error: string; events: unknown[]; closed: unknown; stale: string }>(
      `const b = window.__VELMORA_BRIDGE__;
       const first = await b.invoke('plugin:updater|check', { timeout: 20000 });
       const update = await b.invoke('plugin:updater|check', { timeout: 20000 });
       // The superseded one is closed; installing it afterwards is refused.
       const closed = await b.invoke('plugin:resources|close', { rid: first.rid });
       const events = [];
       let ended; const done = new Promise((r) => { ended = r; });
       const id = b.transformCallback((p) => { if (p.end) ended(); else events.push(p.message); });
       const stale = await b.invoke('plugin:updater|download_and_install',
         { onEvent: '__CHANNEL__:' + id, rid: first.rid, timeout: 600000, restartAfterInstall: true }).then(() => 'ok', (e) => e);
       const error = await b.invoke('plugin:updater|download_and_install',
         { onEvent: '__CHANNEL__:' + id, rid: update.rid, timeout: 600000, restartAfterInstall: true }).then(() => 'ok', (e) => e);
       await new Promise((r) => setTimeout(r, 300));
       return { error, events, closed, stale, firstRid: first.rid };`,
    );
    expect(got.closed).toBe(null);
    expect(got.stale).toMatch(/^The resource id \d+ is invalid\.$/);
    expect(got.error).toBe('The signature was created with a different key than the one provided');
    const size = readFileSync(installer).length;
    expect(got.events[0]).toEqual({ event: 'Started', data: { contentLength: size } });
    expect(got.events.at(-1)).toEqual({ event: 'Finished' });
    const chunks = got.events.slice(1, -1) as { event: string; data: { chunkLength: number } }[];
    expect(chunks.every((c) => c.event === 'Progress')).toBe(true);
    expect(chunks.reduce((n, c) => n + c.data.chunkLength, 0)).toBe(size);
    expect(readdirSync(join(home, 'tmp'))).toEqual([]);
    expect(existsSync(record())).toBe(false);
  });

  it('installs a verified update: the installer starts with its arguments and the host exits with 0', async () => {
    serve({ json: { version: '0.2.0', platforms: { 'linux-x86_64-bin': entry() } } });
    kit.route({ method: 'GET', path: INSTALLER, answer: { body: readFileSync(installer, 'utf8') } });
    await app.session.evalAsync(
      `const b = window.__VELMORA_BRIDGE__;
       const update = await b.invoke('plugin:updater|check', { timeout: 20000 });
       const id = b.transformCallback(() => {});
       b.invoke('plugin:updater|download_and_install',
         { onEvent: '__CHANNEL__:' + id, rid: update.rid, timeout: 600000, restartAfterInstall: true }).catch(() => {});
       return null;`,
    );
    expect(await fixture.exitCode()).toBe('0');
    // The installer outlives the host: it may write its record a moment later.
    const end = Date.now() + 20000;
    while (!existsSync(record()) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    const args = readFileSync(record(), 'utf8').split('\n').filter(Boolean);
    expect(args.slice(0, 4)).toEqual(['/P', '/UPDATE', '/R', '/ARGS']);
    const download = await kit.requests({ path: INSTALLER });
    expect(download.at(-1)?.headers.accept).toBe('application/octet-stream');
    // The installer sits in a fresh private folder of the temporary folder.
    const folders = readdirSync(join(home, 'tmp'));
    expect(folders).toHaveLength(1);
    expect(folders[0]).toMatch(/^velmora-canvas-0\.2\.0-/);
    // The window is gone: the driver no longer reaches the page.
    await expect(app.session.execute('return 1')).rejects.toThrow();
  });
});
