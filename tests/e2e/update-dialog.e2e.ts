// The update dialog in the real window against a local update server: the silent check, the
// header's button, an offer that opens the dialog by itself, and an install that keeps what was
// edited during the download.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver, makeProfile } from './app';
import { createProject, openCanvas } from './support/canvas';
import { pressWhenStill } from './support/motion';
import { CLOSED_UPDATER_ENDPOINT, INSTALLER, MANIFEST, updateFixture } from './support/updater';

const updateButton = 'button[data-update-status]';
const panel = (name: string) => `[data-update-panel="${name}"]`;

async function shown(app: AppDriver, css: string) {
  await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]), { what: css });
}

async function setLanguage(app: AppDriver, language: 'zh-CN' | 'en-US') {
  await app.session.execute(`localStorage.setItem('endless-board:locale', arguments[0]); return true;`, [language]);
}

const updaterState = <T>(app: AppDriver, expr: string) =>
  app.session.execute<T>(`const s = window.__velmoraE2E?.updaterStore?.getState(); return s ? (${expr}) : null;`);

describe('the update dialog', () => {
  let kit: Kit;
  const apps: AppDriver[] = [];
  beforeAll(async () => {
    kit = await startKit({ proxy: false });
  });
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close().catch(() => {})));
    await kit?.close();
  });

  it('a silent check against a closed port shows nothing; the header button then shows the error panel', async () => {
    const home = makeProfile('update-closed');
    const fixture = updateFixture(home);
    const app = await AppDriver.launch({ home, signedIn: { kit }, env: fixture.env(CLOSED_UPDATER_ENDPOINT) });
    apps.push(app);
    await app.session.waitFor(async () => (await updaterState<string>(app, 's.status')) === 'error', { what: 'the silent check to fail' });
    expect(await updaterState<boolean>(app, 's.open')).toBe(false);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('.ant-modal [data-update-panel]');`)).toBe(false);

    for (const language of ['zh-CN', 'en-US'] as const) {
      await setLanguage(app, language);
      await app.open('/');
      await pressWhenStill(app, updateButton);
      await shown(app, panel('error'));
      // The panel can show before its details do: open them once they are there.
    await app.session.waitFor(() => app.session.execute<boolean>(`const d = document.querySelector('[data-update-panel="error"] details'); if (d) d.open = true; return !!d;`), { what: 'the error details' });
      expect(await app.text('[data-update-error]')).not.toBe('');
      await app.screenshot(`update-error-${language}`);
    }
  });

  it('with no update the button shows the current version, and a download signed with another key shows the host text', async () => {
    const home = makeProfile('update-offers');
    const fixture = updateFixture(home);
    kit.route({ method: 'GET', path: `${MANIFEST}?none`, answer: { status: 204 } });
    const app = await AppDriver.launch({ home, signedIn: { kit }, env: fixture.env(kit.url(`${MANIFEST}?none`)) });
    apps.push(app);
    for (const language of ['zh-CN', 'en-US'] as const) {
      await setLanguage(app, language);
      await app.open('/');
      await pressWhenStill(app, updateButton);
      await shown(app, panel('upToDate'));
      expect(await app.text('[data-update-current]')).toBe('0.1.3');
      await app.screenshot(`update-up-to-date-${language}`);
    }
  });

  it('an offer opens the dialog by itself; edits made during the download are kept through the install', async () => {
    const home = makeProfile('update-install');
    const fixture = updateFixture(home);
    const path = `${MANIFEST}?offer`;
    const text = fixture.installerText;
    // A slow download (about 8 s), so the test acts while it runs.
    const chunks = Array.from({ length: 20 }, (_, i) => text.slice((i * text.length) / 20, ((i + 1) * text.length) / 20));
    kit.route({ method: 'GET', path: INSTALLER, answer: { chunks, chunkDelayMs: 400 } });
    kit.route({
      method: 'GET',
      path,
      answer: { json: { version: '0.2.0', notes: '修复若干问题', platforms: { 'linux-x86_64-bin': { url: kit.url(INSTALLER), signature: fixture.signature } } } },
    });
    const env = fixture.env(kit.url(path));
    const first = await AppDriver.launch({ home, signedIn: { kit }, env, binary: fixture.wrapper });
    const id = await createProject(first, { title: 'Before the update', nodes: [] });
    await openCanvas(first, id);
    await shown(first, panel('available'));
    expect(await first.text('[data-update-latest]')).toBe('0.2.0');
    await first.screenshot('update-available-zh-CN');

    // Edits made as the download finishes, when nothing else will write them before the program
    // ends: the project's title (the project store writes a moment after the last change) and
    // the theme (kept in localStorage).
    await first.session.execute(
      `const [id] = arguments;
       const e2e = window.__velmoraE2E;
       const stop = e2e.updaterStore.subscribe((s) => {
         if (s.status !== 'installing') return;
         stop();
         e2e.canvasStore.getState().renameProject(id, 'Edited during the update');
         e2e.themeStore.getState().setTheme('light');
       });
       return true;`,
      [id],
    );
    await pressWhenStill(first, '[data-update-install]');
    await shown(first, panel('downloading'));
    await first.screenshot('update-downloading-zh-CN');
    await first.session.performActions([{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }]);
    expect(await updaterState<boolean>(first, 's.open')).toBe(true);
    expect(await fixture.exitCode()).toBe('0');
    console.log(first.log().match(/update: the page finished[^\n]*/)?.[0]);
    await first.close().catch(() => {});

    const second = await AppDriver.launch({ home, signedIn: { kit }, env: fixture.env(CLOSED_UPDATER_ENDPOINT) });
    apps.push(second);
    const after = await second.session.evalAsync<{ title: string; theme: string }>(
      `const e2e = window.__velmoraE2E;
       const store = e2e.canvasStore;
       for (let i = 0; i < 200 && !store.getState().hydrated; i += 1) await new Promise((r) => setTimeout(r, 25));
       const project = store.getState().projects.find((p) => p.id === args[0]);
       return { title: project?.title ?? '', theme: e2e.themeStore.getState().theme };`,
      [id],
    );
    expect(after).toEqual({ title: 'Edited during the update', theme: 'light' });
  });

  it('a download signed with another key shows the host text on the error panel, which then closes', async () => {
    const home = makeProfile('update-bad-key');
    const fixture = updateFixture(home);
    const path = `${MANIFEST}?bad`;
    kit.route({ method: 'GET', path: `${INSTALLER}?bad`, answer: { body: fixture.installerText } });
    kit.route({
      method: 'GET',
      path,
      answer: { json: { version: '0.2.0', platforms: { 'linux-x86_64-bin': { url: kit.url(`${INSTALLER}?bad`), signature: fixture.otherSignature } } } },
    });
    const app = await AppDriver.launch({ home, signedIn: { kit }, env: fixture.env(kit.url(path)), runtimeConfig: {} });
    apps.push(app);
    await setLanguage(app, 'en-US');
    await app.open('/');
    await shown(app, panel('available'));
    await app.screenshot('update-available-en-US');
    // The dialog zooms in from where it was opened: a press aimed while it grows lands beside the button.
    await pressWhenStill(app, '[data-update-install]');
    await shown(app, panel('error'));
    // The panel can show before its details do: open them once they are there.
    await app.session.waitFor(() => app.session.execute<boolean>(`const d = document.querySelector('[data-update-panel="error"] details'); if (d) d.open = true; return !!d;`), { what: 'the error details' });
    expect(await app.text('[data-update-error]')).toBe('The signature was created with a different key than the one provided');
    await pressWhenStill(app, '[data-update-panel="error"] button');
    await app.session.waitFor(async () => (await updaterState<boolean>(app, 's.open')) === false, { what: 'the dialog to close' });
  });
});
