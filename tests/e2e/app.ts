// Launches the built host under WebKitWebDriver with a profile of its own.
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { startKit, type Kit } from '../server-kit';
import { freePort } from '../server-kit/ports';
import { createAccountService, type AccountOptions, type AccountService } from '../server-kit/modules/account';
import { withPageReport } from './support/pageReport';
import { childrenOf } from './support/processes';
import { Session } from './webdriver';

export const repoRoot = resolve(__dirname, '../..');
export const hostBinary = join(repoRoot, 'build/velmora-canvas');
export const artifactsDir = join(repoRoot, 'artifacts');
export const PAGE_ORIGIN = 'velmora://localhost';
export const closedUpdaterEndpoint = 'https://127.0.0.1:1/latest.json';
/** No test window asks the real plug-in registry either. */
export const closedPluginRegistry = 'https://127.0.0.1:1/plugins.json';

/** A home folder with XDG folders: one "user" of the app. Reuse it to restart with the same profile. */
export function makeProfile(name = 'profile'): string {
  const home = mkdtempSync(join(tmpdir(), `velmora-e2e-${name}-`));
  for (const d of ['.local/share', '.cache', '.config', 'Downloads']) mkdirSync(join(home, d), { recursive: true });
  writeFileSync(join(home, '.config/user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`);
  return home;
}

export interface LaunchOptions {
  home?: string;
  env?: Record<string, string>;
  /** Runtime settings served as "/config.js"; E2E_HOOKS "1" is always added. */
  runtimeConfig?: Record<string, unknown>;
  /** Script run with the runtime settings on every load, before the page's code. */
  pageScript?: string;
  /** false: return as soon as the window is there, without waiting for the page's code. */
  waitForPage?: boolean;
  /** Program the driver starts in place of the host (a wrapper that runs the host). */
  binary?: string;
  /**
   * Start signed in: the kit's account service on loopback, the page pointed at it, and a
   * sign-in through the page's session store before `launch` returns. `true` starts a kit of
   * its own; `{kit}` installs the account on a kit the test already runs (its CA is then the
   * one given to the host); `{account}` sets the account's options. A restart of the same
   * profile with the option again reuses that kit and account, so the saved session restores.
   */
  signedIn?: boolean | SignedInOptions;
}

export interface SignedInOptions {
  kit?: Kit;
  account?: AccountOptions;
}

interface AccountFixture {
  kit: Kit;
  account: AccountService;
  ownsKit: boolean;
}

// One account per profile, kept past `close()` so a restart of the profile finds it again.
const accounts = new Map<string, AccountFixture>();

async function accountFor(home: string, opt: SignedInOptions): Promise<AccountFixture> {
  let fixture = accounts.get(home);
  if (!fixture) {
    const kit = opt.kit ?? (await startKit({ proxy: false, plainHttp: false }));
    const account = createAccountService(opt.account);
    await kit.use(account);
    fixture = { kit, account, ownsKit: !opt.kit };
    accounts.set(home, fixture);
  }
  return fixture;
}

/** The runtime settings that point the page at a kit's account service and gateway. */
export function accountRuntimeConfig(kit: Kit, account: AccountService): Record<string, string> {
  return {
    ACCOUNT_SERVICE_BASE_URL: kit.url(account.accountPath),
    GATEWAY_BASE_URL: kit.url(account.gatewayPath),
    REGISTER_URL: kit.url('/register'),
  };
}

/** Stops the account kits this process started for signed-in profiles. */
export async function closeAccountKits(): Promise<void> {
  const owned = [...accounts.values()].filter((f) => f.ownsKit);
  accounts.clear();
  await Promise.all(owned.map((f) => f.kit.close()));
}

function writeRuntimeConfig(home: string, values: Record<string, unknown>, script = ''): string {
  const file = join(home, 'runtime-config.js');
  writeFileSync(file, `window.__RUNTIME_CONFIG__ = ${JSON.stringify({ E2E_HOOKS: '1', ...values })};\n${script}\n`);
  return file;
}

export class AppDriver {
  /** The signed-in account and its kit (with `signedIn`). */
  account?: AccountService;
  accountKit?: Kit;

  private constructor(
    readonly driver: ChildProcess,
    readonly session: Session,
    readonly home: string,
    private output: string[],
  ) {}

  static async launch(opts: LaunchOptions = {}): Promise<AppDriver> {
    const home = opts.home ?? makeProfile();
    const fixture = opts.signedIn ? await accountFor(home, opts.signedIn === true ? {} : opts.signedIn) : undefined;
    const runtimeConfig = { PLUGIN_REGISTRY_URL: closedPluginRegistry, ...(fixture ? accountRuntimeConfig(fixture.kit, fixture.account) : {}), ...opts.runtimeConfig };
    const env: Record<string, string> = fixture ? { VELMORA_TEST_CA_FILE: fixture.kit.caFile } : {};
    const port = await freePort();
    const output: string[] = [];
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: {
        ...process.env,
        HOME: home,
        XDG_DATA_HOME: join(home, '.local/share'),
        XDG_CACHE_HOME: join(home, '.cache'),
        XDG_CONFIG_HOME: join(home, '.config'),
        VELMORA_TEST_AUTOMATION: '1',
        VELMORA_TEST_RUNTIME_CONFIG: writeRuntimeConfig(home, runtimeConfig, opts.pageScript),
        // The run's one keyring serves every profile: each keeps its own secrets.
        VELMORA_TEST_SECRET_SCOPE: createHash('sha256').update(home).digest('hex').slice(0, 16),
        NO_AT_BRIDGE: '1',
        // No test window asks the real update host: a closed loopback port unless the test sets its own.
        VELMORA_TEST_UPDATER_ENDPOINT: closedUpdaterEndpoint,
        ...env,
        ...opts.env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    // A lost sign-in or a lost page takes every later step of a case with it: say at once why,
    // from the page's console (stdout) or the host's log (stderr).
    const echo = (pattern: RegExp) => (d: unknown) => {
      output.push(String(d));
      for (const line of String(d).split('\n')) if (pattern.test(line)) console.warn(`[host] ${line.trim()}`);
    };
    driver.stdout?.on('data', echo(/saved session (dropped|unread)/));
    driver.stderr?.on('data', echo(/Secret Service refused|keyring does not answer|keyring call was given up|page stopped answering|page did not answer|page's process/));
    const url = `http://127.0.0.1:${port}`;
    const end = Date.now() + 15000;
    for (;;) {
      try {
        const r = await fetch(`${url}/status`);
        if (r.ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${output.join('')}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    const session = await Session.create(url, opts.binary ?? hostBinary);
    const app = new AppDriver(driver, session, home, output);
    if (fixture) {
      app.account = fixture.account;
      app.accountKit = fixture.kit;
    }
    if (opts.waitForPage === false) return app;
    await app.waitForPage();
    if (fixture) await app.signIn();
    return app;
  }

  /**
   * Restores the saved session, or signs in with the account's credentials (and its code when
   * it asks for one), through the page's session store; then waits for the page to leave "/login".
   */
  async signIn() {
    const account = this.account;
    if (!account) throw new Error('signIn needs a launch with signedIn');
    const { email, password, twoFactorCode } = account.credentials;
    await this.session.waitFor(() => this.session.execute<boolean>('return !!window.__velmoraE2E?.sessionStore;'), {
      what: 'the session store hook',
    });
    const outcome = await this.session.evalAsync<string>(
      `const store = window.__velmoraE2E.sessionStore;
       await store.getState().initialize();
       if (store.getState().session) return 'restored';
       const answer = await store.getState().login(args[0], args[1]);
       if (answer && answer.requires_2fa) await store.getState().completeTwoFactor(answer.temp_token, args[2] ?? '');
       return store.getState().session ? 'signed-in' : 'no session';`,
      [email, password, twoFactorCode],
    );
    if (outcome === 'no session') throw new Error('sign-in left no session');
    await withPageReport(
      this,
      'sign-in-page-kept',
      this.session.waitFor(() => this.session.execute<boolean>('return location.pathname !== "/login";'), { what: 'the page to leave the sign-in page' }),
    );
  }

  /** Waits until the page's module script has run. */
  async waitForPage() {
    const ready = this.session.waitFor(
      () => this.session.execute<boolean>('return document.documentElement.dataset.moduleReady === "true";'),
      // The first chunk is parsed and compiled on each new document: on two busy cores beside
      // another window that has taken longer than the usual bound.
      { what: 'the page module to run', timeoutMs: 120_000 },
    );
    await withPageReport(this, 'page-module-not-run', ready);
  }

  async open(path: string) {
    await this.session.navigate(PAGE_ORIGIN + path);
    await this.waitForPage();
  }

  async text(css: string): Promise<string> {
    return this.session.waitFor(async () => this.session.elementText(await this.session.findElement(css)), {
      what: `text of ${css}`,
    });
  }

  async screenshot(name: string): Promise<string> {
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    writeFileSync(file, await this.session.screenshot());
    return file;
  }

  /** Waits until the program has closed its window by itself (the driver then loses the window). */
  async waitForWindowGone() {
    await this.session.waitFor(
      async () => {
        try {
          await this.session.title();
          return false;
        } catch {
          return true;
        }
      },
      { what: 'the window to close by itself' },
    );
  }

  log(): string {
    return this.output.join('');
  }

  /** The program the driver started (its one child). */
  hostPid(): number {
    const pid = this.driver.pid;
    if (!pid) throw new Error('the driver is not running');
    const children = childrenOf(pid);
    const host = children[0];
    if (!host) throw new Error(`no host process under the driver (children ${children.join(', ')})`);
    return host;
  }

  async close() {
    await this.session.close();
    await new Promise<void>((res) => {
      if (this.driver.exitCode !== null) return res();
      this.driver.once('exit', () => res());
      this.driver.kill('SIGTERM');
      setTimeout(() => {
        this.driver.kill('SIGKILL');
        res();
      }, 3000);
    });
  }
}
