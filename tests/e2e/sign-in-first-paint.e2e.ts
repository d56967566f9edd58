// The window's first paint is the sign-in form from the page document itself; the live page
// takes it over without losing what the user typed, focused or submitted meanwhile. The page's
// code is held back here (its boot waits for a frame callback) so the static form is what the
// test types into.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { createAccountService, type AccountService } from '../server-kit/modules/account';
import { accountRuntimeConfig, AppDriver, closeAccountKits, makeProfile, PAGE_ORIGIN } from './app';
import { decodePng, differingPixels, type Pixels } from './support/png';

// Runs before the page's code on every load: holds its boot until released, and notes whether a
// password field was ever in the document.
const holdPage = `(function () {
  var raf = window.requestAnimationFrame.bind(window);
  var held = null;
  window.requestAnimationFrame = function (cb) { window.requestAnimationFrame = raf; held = cb; return 0; };
  window.__releasePage = function () { if (held) raf(held); held = null; };
  window.__sawPassword = false;
  new MutationObserver(function () {
    if (document.querySelector('input[type=password]')) window.__sawPassword = true;
  }).observe(document.documentElement, { childList: true, subtree: true });
})();`;

const key = (value: string) => [
  { type: 'keyDown', value },
  { type: 'keyUp', value },
];
const ENTER = '\uE007';
const LEFT = '\uE012';

async function typeInto(app: AppDriver, css: string, text: string, extra: string[] = []) {
  await app.session.click(await app.session.findElement(css));
  await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [...[...text].flatMap(key), ...extra.flatMap(key)] }]);
}

const staticFormShown = (app: AppDriver) =>
  app.session.execute<boolean>(
    'return !!document.querySelector("#root > [data-static-sign-in] input[type=password]") && document.documentElement.dataset.moduleReady === undefined;',
  );

/** Waits for the static form, its logo drawn, the page's code still held. */
async function waitForStaticForm(app: AppDriver) {
  await app.session.waitFor(() => staticFormShown(app), { what: 'the static sign-in form' });
  await app.session.evalAsync('await document.querySelector("#root img").decode();');
}

/**
 * The window once it has stopped changing: the logo is drawn a while after it has loaded, and
 * the widgets have transitions of their own; the comparison is of the form, not of those.
 */
async function settledScreenshot(app: AppDriver, name: string): Promise<Pixels> {
  // The pointer off the form: an earlier case may have left it over a field.
  await app.session.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x: 2, y: 2, origin: 'viewport' }] },
  ]);
  let last = decodePng(readFileSync(await app.screenshot(name)));
  for (let i = 0; i < 40; i++) {
    await new Promise((r) => setTimeout(r, 250));
    const next = decodePng(readFileSync(await app.screenshot(name)));
    if (differingPixels(last, next) === 0) return next;
    last = next;
  }
  throw new Error(`the window kept changing for ${name}`);
}

async function releaseAndWaitForLiveForm(app: AppDriver) {
  await app.session.execute('window.__releasePage();');
  await app.waitForPage();
  await app.session.waitFor(
    () =>
      app.session.execute<boolean>(
        'return location.pathname === "/login" && !document.querySelector("[data-static-sign-in]") && !!document.querySelector("[data-testid=password-form] input[type=password]");',
      ),
    { what: 'the live sign-in form' },
  );
}

describe('the sign-in form in the first paint', () => {
  let kit: Kit;
  let account: AccountService;
  const apps: AppDriver[] = [];
  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false });
    account = createAccountService();
    await kit.use(account);
  });
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
    await kit?.close();
    await closeAccountKits();
  });

  const launchHeld = async (home = makeProfile('first-paint')) => {
    const app = await AppDriver.launch({
      home,
      runtimeConfig: accountRuntimeConfig(kit, account),
      env: { VELMORA_TEST_CA_FILE: kit.caFile },
      pageScript: holdPage,
      waitForPage: false,
    });
    apps.push(app);
    return app;
  };

  it('keeps the typed values, the focused field and its caret when the live form takes over', async () => {
    const app = await launchHeld();
    await waitForStaticForm(app);
    await typeInto(app, 'input#email', 'ada@example.com');
    // The caret two characters before the end of the password.
    await typeInto(app, 'input#password', 'abc123', [LEFT, LEFT]);
    expect(await staticFormShown(app)).toBe(true);

    await releaseAndWaitForLiveForm(app);
    const live = await app.session.execute<{ email: string; password: string; focused: string; caret: [number, number] }>(
      `const p = document.getElementById('password');
       return { email: document.getElementById('email').value, password: p.value, focused: document.activeElement.id, caret: [p.selectionStart, p.selectionEnd] };`,
    );
    expect(live).toEqual({ email: 'ada@example.com', password: 'abc123', focused: 'password', caret: [4, 4] });
    // Typing goes on where it stopped.
    await app.session.performActions([{ type: 'key', id: 'keyboard', actions: key('x') }]);
    expect(await app.session.execute<string>('return document.getElementById("password").value;')).toBe('abc1x23');
    expect(account.counts.login).toBe(0);
  });

  it('holds an Enter pressed before the page has run and signs in with it once the live form is there', async () => {
    const app = await launchHeld();
    await waitForStaticForm(app);
    await app.session.execute('window.__sameDocument = true;');
    const { email, password } = account.credentials;
    await typeInto(app, 'input#email', email);
    await typeInto(app, 'input#password', password, [ENTER]);
    await new Promise((r) => setTimeout(r, 300));
    // No reload and nothing put into the address.
    expect(await app.session.execute('return [window.__sameDocument === true, location.search];')).toEqual([true, '']);
    expect(account.counts.login).toBe(0);

    await app.session.execute('window.__releasePage();');
    await app.waitForPage();
    await app.session.waitFor(() => app.session.execute<boolean>('return location.pathname === "/";'), { what: 'the home page' });
    expect(account.counts.login).toBe(1);
  });

  it('looks the same as the live page in both themes', async () => {
    const app = await launchHeld();
    const shots: Record<string, Pixels> = {};
    for (const theme of ['dark', 'light']) {
      if (theme === 'light') {
        await app.session.execute(`localStorage.setItem('endless-board:theme_store', JSON.stringify({ state: { theme: 'light' }, version: 0 }));`);
        await app.session.navigate(`${PAGE_ORIGIN}/login`);
      }
      await waitForStaticForm(app);
      expect(await app.session.execute('return document.documentElement.classList.contains("dark");')).toBe(theme === 'dark');
      // A fresh copy of the static form, as the live page's DOM is fresh: the display's pointer rests
      // where it is, and only what was under it when the window opened is drawn hovered.
      await app.session.execute(`
        const template = document.getElementById(document.documentElement.classList.contains('dark') ? 'sign-in-dark' : 'sign-in-light');
        document.getElementById('root').replaceChildren(template.content.cloneNode(true));
        return true;`);
      const before = await settledScreenshot(app, `first-paint-static-${theme}`);
      await releaseAndWaitForLiveForm(app);
      const after = await settledScreenshot(app, `first-paint-live-${theme}`);
      shots[theme] = after;
      // The same page drawn twice: at most the edges of a few glyphs are smoothed a shade apart
      // (seen after a reload); a missing style, another colour or a shifted line is far more.
      expect(differingPixels(before, after, 48), `${theme}: static and live sign-in page differ`).toBe(0);
      expect(differingPixels(before, after), `${theme}: static and live sign-in page differ`).toBeLessThan(2000);
    }
    // The two themes are really drawn apart.
    expect(differingPixels(shots.dark, shots.light)).toBeGreaterThan(1000);
  });

  it('never shows the form to a start with a saved session', async () => {
    const home = makeProfile('first-paint-signed-in');
    const first = await AppDriver.launch({ home, signedIn: { kit } });
    apps.push(first);
    await first.close();
    apps.pop();
    const second = await AppDriver.launch({ home, signedIn: { kit }, pageScript: holdPage, waitForPage: false });
    apps.push(second);
    await second.session.waitFor(() => second.session.execute<boolean>('return !!document.querySelector("[role=status]");'), { what: 'the waiting screen' });
    await second.session.execute('window.__releasePage();');
    await second.waitForPage();
    await second.signIn();
    await second.session.waitFor(() => second.session.execute<boolean>('return location.pathname === "/" && !!document.querySelector("main h1, main h2");'), {
      what: 'the home page',
    });
    expect(await second.session.execute('return [window.__sawPassword, document.documentElement.dataset.start];')).toEqual([false, null]);
  });
});
