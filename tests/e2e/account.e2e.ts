import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { createAccountService, type AccountService } from '../server-kit/modules/account';
import { accountRuntimeConfig, AppDriver, closeAccountKits, makeProfile } from './app';
import { createProject, openCanvas } from './support/canvas';

const CODE = '246810';

interface ChannelView {
  id: string;
  name: string;
  baseUrl: string;
  apiKey: string;
  models: { name: string }[];
}

const channels = (app: AppDriver) =>
  app.session.execute<ChannelView[]>(
    'return window.__velmoraE2E.aiConfigStore.getState().config.channels.map(({ id, name, baseUrl, apiKey, models }) => ({ id, name, baseUrl, apiKey, models }));',
  );
// Read from the page: the value sits inside a tooltip trigger, which the driver's element lookup misses.
const balance = (app: AppDriver) =>
  app.session.execute<string>('const el = document.querySelector("[data-testid=balance-value]"); return el && el.offsetParent ? el.textContent : "";');
const pathname = (app: AppDriver) => app.session.execute<string>('return location.pathname;');

async function waitForPath(app: AppDriver, path: string) {
  await app.session.waitFor(async () => (await pathname(app)) === path, { what: `the page at ${path}` });
}

/** Clicks the field and types into it with real key events, replacing what it held. */
async function typeInto(app: AppDriver, css: string, text: string) {
  await app.session.click(await app.session.findElement(css));
  const selectAll = [
    { type: 'keyDown', value: '\uE009' },
    { type: 'keyDown', value: 'a' },
    { type: 'keyUp', value: 'a' },
    { type: 'keyUp', value: '\uE009' },
    { type: 'keyDown', value: '\uE003' },
    { type: 'keyUp', value: '\uE003' },
  ];
  const keys = [...text].flatMap((c) => [
    { type: 'keyDown', value: c },
    { type: 'keyUp', value: c },
  ]);
  await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [...selectAll, ...keys] }]);
}

async function submit(app: AppDriver) {
  await app.session.click(await app.session.findElement('main button[type="submit"]'));
}

// The route changes before the page that goes with it has rendered: wait for the page itself.
async function waitForHeading(app: AppDriver, heading: string) {
  await app.session.waitFor(async () => (await app.session.execute<string>('return document.querySelector("main h1")?.textContent ?? "";')) === heading, {
    what: `the heading "${heading}"`,
  });
}

const bodyText = (app: AppDriver) => app.session.execute<string>('return document.body.innerText;');

async function waitForText(app: AppDriver, text: string) {
  await app.session.waitFor(async () => (await bodyText(app)).includes(text), { what: `the text "${text}"` });
}

describe('signing in to the account in the real window', () => {
  let kit: Kit;
  let account: AccountService;
  const apps: AppDriver[] = [];
  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false });
    account = createAccountService({ twoFactorCode: CODE });
    await kit.use(account);
  });
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
    await kit?.close();
    await closeAccountKits();
  });

  const launch = async (home: string) => {
    const app = await AppDriver.launch({
      home,
      runtimeConfig: accountRuntimeConfig(kit, account),
      env: { VELMORA_TEST_CA_FILE: kit.caFile },
    });
    apps.push(app);
    return app;
  };

  it('goes from password to code to home, restores the session after a restart and signs out', async () => {
    const home = makeProfile('account');
    const first = await launch(home);
    await waitForPath(first, '/login');
    await waitForHeading(first, '登录 Velmora 画布');
    expect(account.counts.me).toBe(0);
    await first.screenshot('login-page');

    // The registration page goes to the opener; this profile has no browser, and the failure
    // names the address the opener was asked to open.
    await first.session.evalAsync(`[...document.querySelectorAll('main button')].find((b) => b.textContent.includes('去注册')).click(); return null;`);
    await waitForText(first, `无法打开注册页：no application is set to open ${kit.url('/register')}`);

    await typeInto(first, '#email', account.credentials.email);
    await typeInto(first, '#password', account.credentials.password);
    await submit(first);
    await waitForText(first, '验证码（t***@example.com）');
    expect(account.counts.login).toBe(1);
    await first.screenshot('login-code-step');

    // Five digits: the form refuses before anything is sent.
    await typeInto(first, '#code', '12345');
    await submit(first);
    await waitForText(first, '请输入 6 位验证码');
    expect(kit.requests({ path: '/api/v1/auth/login/2fa' })).toHaveLength(0);

    // A wrong code: the service's own text, and the code step stays.
    await typeInto(first, '#code', '135791');
    await submit(first);
    await first.session.waitFor(async () => (await first.text('[data-testid="login-error"]')).includes('验证码错误'), {
      what: 'the wrong-code message',
    });
    expect(account.counts.twoFactor).toBe(1);

    await typeInto(first, '#code', CODE);
    await submit(first);
    await waitForPath(first, '/');
    expect(account.counts.twoFactor).toBe(2);
    expect(await channels(first)).toEqual([
      {
        id: 'velmora-key-1',
        name: 'Velmora API',
        baseUrl: kit.url('/v1'),
        apiKey: 'sk-test-key-1',
        models: expect.arrayContaining([expect.objectContaining({ name: 'gpt-image-2' }), expect.objectContaining({ name: 'gpt-5.5' })]),
      },
    ]);
    await first.session.setWindowRect({ width: 1600, height: 900 });
    await first.screenshot('home-page');
    // The credit shows in the top bar of an open canvas, which leads back home.
    const project = await createProject(first, { title: 'Balance', nodes: [] });
    await openCanvas(first, project);
    await first.session.waitFor(async () => (await balance(first)) === '128.50', { what: 'the balance' });
    await first.screenshot('canvas-top-bar');
    await first.session.evalAsync(`document.querySelector('button[aria-label="主页"]').click(); return null;`);
    await waitForPath(first, '/');
    await first.session.evalAsync(`document.querySelector('button[aria-label="切换到浅色主题"]').click(); return null;`);
    await first.session.waitFor(() => first.session.execute<boolean>('return !document.documentElement.classList.contains("dark");'), {
      what: 'the light theme',
    });
    await first.screenshot('home-page-light');
    await first.close();
    apps.splice(apps.indexOf(first), 1);

    account.setBalance('99.125');
    const second = await launch(home);
    await waitForPath(second, '/');
    await second.session.setWindowRect({ width: 1600, height: 900 });
    await openCanvas(second, project);
    await second.session.waitFor(async () => (await balance(second)) === '99.125', { what: 'the new balance' });
    expect(account.counts.login).toBe(1);
    expect(account.counts.twoFactor).toBe(2);
    expect((await channels(second)).map((c) => c.id)).toEqual(['velmora-key-1']);

    await second.session.evalAsync(`document.querySelector('button[aria-label="退出登录"]').click(); return null;`);
    await waitForPath(second, '/login');
    await waitForHeading(second, '登录 Velmora 画布');
    await second.screenshot('login-page-light');
    expect(account.counts.logout).toBe(1);
    expect(await channels(second)).toEqual([{ id: 'default', name: 'Tarnwick', baseUrl: kit.url('/v1'), apiKey: '', models: [] }]);
    // Signed out for good: a gated page sends the user back to sign in.
    await second.open('/canvas');
    await waitForPath(second, '/login');
  });

  it('signs a launch in with the signedIn option and keeps it signed in across a restart', async () => {
    const home = makeProfile('signed-in');
    const first = await AppDriver.launch({ home, signedIn: true });
    apps.push(first);
    await first.open('/canvas');
    expect(await pathname(first)).toBe('/canvas');
    expect(await first.text('header nav a[href="/canvas"]')).toBe('我的画布');
    expect(first.account!.counts.login).toBe(1);

    // Below the large breakpoint the links move into the drawer behind the menu button.
    const shown = (css: string) => first.session.execute<boolean>(`const el = document.querySelector(${JSON.stringify(css)}); return !!el && el.offsetParent !== null;`);
    expect([await shown('[data-testid="menu-button"]'), await shown('[data-testid="header-nav"]')]).toEqual([false, true]);
    await first.session.setWindowRect({ width: 960, height: 700 });
    await first.session.waitFor(() => shown('[data-testid="menu-button"]'), { what: 'the menu button' });
    expect(await shown('[data-testid="header-nav"]')).toBe(false);
    await first.session.click(await first.session.findElement('[data-testid="menu-button"]'));
    await first.session.waitFor(
      () => first.session.execute<boolean>('const el = document.querySelector("[data-testid=mobile-nav]"); return !!el && el.getBoundingClientRect().left >= 0;'),
      { what: 'the drawer to slide in' },
    );
    expect(await first.session.execute('return document.querySelectorAll("[data-testid=mobile-nav] a").length')).toBe(8);
    await first.screenshot('header-drawer');
    await first.close();
    apps.splice(apps.indexOf(first), 1);

    const second = await AppDriver.launch({ home, signedIn: true });
    apps.push(second);
    expect(await pathname(second)).toBe('/');
    expect(second.account).toBe(first.account);
    expect(second.account!.counts.login).toBe(1);
  });

  // Reloading while the start check waits for the service stops that check's requests: the
  // check did not fail, so the saved sign-in must still be there for the next page.
  it('keeps the saved session through a reload made while the start check waits for the service', async () => {
    const app = await AppDriver.launch({ home: makeProfile('reload-during-check'), signedIn: true });
    apps.push(app);
    const account = app.account!;
    const asked = account.counts.me;
    account.delayNext('me', 5000);
    await app.open('/');
    await app.session.waitFor(async () => account.counts.me > asked || undefined, { what: 'the start check to ask for the user' });
    await app.session.refresh();
    await app.waitForPage();
    const state = () =>
      app.session.execute<{ initialized: boolean; signedIn: boolean }>(
        'const s = window.__velmoraE2E.sessionStore.getState(); return { initialized: s.initialized, signedIn: !!s.session };',
      );
    await app.session.waitFor(async () => (await state()).initialized || undefined, { what: 'the start check after the reload' });
    expect(await state()).toEqual({ initialized: true, signedIn: true });
    expect(await pathname(app)).toBe('/');
    expect(account.counts.login).toBe(1);
  });
});
