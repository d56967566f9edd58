// TEMPORARY: a plain-http share at a non-loopback address, tried as a new user would. Run only
// inside a network namespace of its own that holds WEBDAV_REMOTE_HOST on its loopback device.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startApacheWebdav, type WebdavShare } from '../server-kit/webdav';
import { closeAccountKits } from './app';
import { Profile, seed, syncButton, testButton, texts } from './support/webdavProfile';

const host = process.env.WEBDAV_REMOTE_HOST ?? '';
// A name the namespace's own hosts file gives that address, as a user would type it.
const name = process.env.WEBDAV_REMOTE_NAME;

describe.skipIf(!host)('a plain-http share at a non-loopback address', () => {
  let apache: WebdavShare;
  let a: Profile;
  beforeAll(async () => {
    apache = await startApacheWebdav({ host });
    a = await Profile.launch('webdav-remote');
    await a.app.open('/');
    await a.watch();
  }, 120_000);
  afterAll(async () => {
    await a?.close();
    await apache?.close();
    await closeAccountKits();
  });

  it('tests and syncs', async () => {
    await a.openTab();
    await seed(a);
    await a.share(name ? { ...apache, url: apache.url.replace(host, name) } : apache, 'remote');
    await a.press(testButton);
    const tested = await a.toast(() => true, 'the test toast');
    await a.idle();
    await a.app.screenshot('webdav-remote-test');
    console.log('test toast:', tested, 'log:', apache.requests());
    await a.press(syncButton);
    const synced = await a.toast(() => true, 'the sync toast');
    await a.idle();
    await a.app.screenshot('webdav-remote-sync');
    console.log('sync toast:', synced, 'stage:', await a.stage(), 'log lines:', apache.requests().length);
    expect(tested).toBe(texts.available);
    expect(synced).toMatch(texts.completed);
  }, 180_000);
});
