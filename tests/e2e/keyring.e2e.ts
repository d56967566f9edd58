// The credential store against a real keyring daemon that goes away and comes back, and with no
// session bus at all. Each test runs its own bus without service activation, so a stopped keyring
// stays stopped until the test starts it again.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { createAccountService } from '../server-kit/modules/account';
import { accountRuntimeConfig, AppDriver, closeAccountKits, makeProfile } from './app';

const SESSION = 'velmora_canvas_session';

async function until<T>(what: string, probe: () => T | undefined | false | Promise<T | undefined | false>, ms = 15_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const got = await probe();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

class TestBus {
  private constructor(
    readonly daemon: ChildProcess,
    readonly address: string,
    private readonly keyringHome: string,
  ) {}
  keyring?: ChildProcess;

  /** `activation`: the desktop's own services start on demand (the keyring's password prompt). */
  static async start({ activation = false } = {}): Promise<TestBus> {
    const dir = mkdtempSync(join(tmpdir(), 'velmora-bus-'));
    const config = join(dir, 'session.conf');
    writeFileSync(
      config,
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=${dir}</listen>${activation ? '<standard_session_servicedirs/>' : ''}
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n`,
    );
    const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    daemon.stdout!.on('data', (d) => (out += String(d)));
    const address = await until('the bus address', () => out.includes('\n') && out.trim());
    return new TestBus(daemon, address, mkdtempSync(join(tmpdir(), 'velmora-keyring-')));
  }

  get env() {
    return { DBUS_SESSION_BUS_ADDRESS: this.address };
  }

  private run(cmd: string, args: string[]) {
    return spawnSync(cmd, args, { env: { ...process.env, ...this.env }, encoding: 'utf8' });
  }

  private keyringOwned() {
    const r = this.run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets']);
    return r.stdout.includes('true');
  }

  /** Starts the keyring daemon (its login keyring unlocked with a fixed password, or left locked) and waits for it. */
  async startKeyring({ unlock = true } = {}) {
    const k = spawn('gnome-keyring-daemon', ['--foreground', ...(unlock ? ['--unlock'] : []), '--components=secrets'], {
      env: { ...process.env, ...this.env, HOME: this.keyringHome },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    k.stdin!.end(unlock ? 'e2e-keyring' : '');
    this.keyring = k;
    await until('the keyring on the bus', () => this.keyringOwned());
  }

  async stopKeyring() {
    const k = this.keyring!;
    const gone = new Promise((r) => k.once('exit', r));
    process.kill(k.pid!, 'SIGTERM');
    await gone;
    this.keyring = undefined;
    await until('the keyring to leave the bus', () => !this.keyringOwned());
  }

  /** Stores a marker of the test's own, which shows again once a restarted daemon has opened its keyring. */
  storeMarker() {
    const r = spawnSync('secret-tool', ['store', '--label=e2e marker', 'e2e-marker', 'open'], { env: { ...process.env, ...this.env }, input: 'marker', encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`secret-tool store: ${r.stderr}`);
  }

  markerShown(): boolean {
    const r = this.run('secret-tool', ['search', '--all', 'e2e-marker', 'open']);
    return (r.stdout + r.stderr).split('\n').some((l) => l.startsWith('secret = '));
  }

  /** The session records the keyring holds (any profile's scope). */
  sessionsStored(): number {
    const r = this.run('secret-tool', ['search', '--all', 'name', SESSION]);
    return (r.stdout + r.stderr).split('\n').filter((l) => l.startsWith('secret = ')).length;
  }

  async close() {
    if (this.keyring) await this.stopKeyring().catch(() => undefined);
    this.daemon.kill('SIGTERM');
  }
}

describe('the credential store in the real window', () => {
  const apps: AppDriver[] = [];
  const buses: TestBus[] = [];
  const kits: Kit[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close().catch(() => undefined)));
    await Promise.all(buses.map((b) => b.close()));
    await Promise.all(kits.map((k) => k.close()));
    await closeAccountKits();
  });

  it('carries out a sign-out made while the keyring was away once it is back', async () => {
    const bus = await TestBus.start();
    buses.push(bus);
    await bus.startKeyring();
    // Stored long before the daemon is stopped, so it is on disk by then.
    bus.storeMarker();
    const home = makeProfile('keyring');
    const first = await AppDriver.launch({ home, signedIn: true, env: bus.env });
    apps.push(first);
    await until('the session in the keyring', () => bus.sessionsStored() === 1);

    await bus.stopKeyring();
    await first.session.evalAsync('await window.__velmoraE2E.sessionStore.getState().logout(); return null;');
    expect(bus.sessionsStored()).toBe(0); // nothing answers now
    await bus.startKeyring();
    // The daemon takes its bus name before it has opened the login keyring: wait for the test's
    // own marker to show again. Not for the old session: stopped right after storing it, a busy
    // daemon may not have written it to disk, and then it never comes back.
    await until('the keyring opened again', () => bus.markerShown(), 60_000);

    // The next call carries the delete out before it reads.
    const read = await first.session.evalAsync<unknown>(
      `return await window.__VELMORA_BRIDGE__.invoke('plugin:secret|get', { name: '${SESSION}' });`,
    );
    expect(read).toEqual({ value: null, persistent: true });
    expect(bus.sessionsStored()).toBe(0);
    await first.close();

    const second = await AppDriver.launch({
      home,
      env: { ...bus.env, VELMORA_TEST_CA_FILE: first.accountKit!.caFile },
      runtimeConfig: accountRuntimeConfig(first.accountKit!, first.account!),
    });
    apps.push(second);
    await second.session.waitFor(async () => (await second.session.execute<string>('return location.pathname;')) === '/login', {
      what: 'the sign-in page',
    });
    expect(bus.sessionsStored()).toBe(0);
  });

  it('says it is waiting for a locked keyring at sign-in and goes on without saving when asked', async () => {
    const bus = await TestBus.start({ activation: true });
    buses.push(bus);
    await bus.startKeyring(); // makes the login keyring
    await bus.stopKeyring();
    await bus.startKeyring({ unlock: false }); // now locked: saving into it asks for its password
    const kit = await startKit({ proxy: false, plainHttp: false });
    kits.push(kit);
    const account = createAccountService();
    await kit.use(account);
    const app = await AppDriver.launch({ env: { ...bus.env, VELMORA_TEST_CA_FILE: kit.caFile }, runtimeConfig: accountRuntimeConfig(kit, account) });
    apps.push(app);
    const s = app.session;
    await s.waitFor(async () => (await s.execute<string>('return location.pathname;')) === '/login', { what: 'the sign-in page' });
    // Signing in saves the session; the keyring's unlock prompt waits for an answer nobody gives.
    const { email, password, twoFactorCode } = account.credentials;
    await s.execute(
      `const store = window.__velmoraE2E.sessionStore;
       store.getState().login(arguments[0], arguments[1]).then((a) => a && a.requires_2fa && store.getState().completeTwoFactor(a.temp_token, arguments[2] ?? ''));
       return null;`,
      [email, password, twoFactorCode],
    );
    await s.waitFor(async () => s.execute<boolean>('return !!document.querySelector("[data-testid=keyring-wait]");'), {
      what: 'the notice that the keyring is waiting',
      timeoutMs: 30_000,
    });
    expect(await s.execute<string>('return location.pathname;')).toBe('/login');
    expect(await s.execute<string>('return document.querySelector("[data-testid=keyring-wait]").innerText;')).toContain(
      '正在等待系统密钥环，它可能正在另一个窗口中请求密码。',
    );
    await app.screenshot('keyring-waiting');
    await s.click(await s.findElement('[data-testid=keyring-continue]'));
    await s.waitFor(async () => (await s.execute<string>('return location.pathname;')) === '/', { what: 'the home page' });
    expect(await s.execute<boolean>('return !document.querySelector("[data-testid=keyring-wait]");')).toBe(true);
    expect(bus.sessionsStored()).toBe(0); // not saved, as chosen
    // A canvas opening later reads its secrets the ordinary way: the keyring is not asked again
    // (its unlock prompt would come back and take the keys). The answer comes at once; the
    // bound only keeps an old build from hanging the test.
    const later = await s.evalAsync<unknown>(
      `const read = window.__VELMORA_BRIDGE__.invoke('plugin:secret|get', { name: 'velmora_canvas_webdav_password' });
       return await Promise.race([read, new Promise((r) => setTimeout(() => r('still waiting for the keyring'), 20000))]);`,
    );
    expect(later).toEqual({ value: null, persistent: false });
  });

  it('signs in at once without a session bus, keeping the session for this run', async () => {
    const runtime = mkdtempSync(join(tmpdir(), 'velmora-no-bus-'));
    const started = Date.now();
    const app = await AppDriver.launch({ signedIn: true, env: { DBUS_SESSION_BUS_ADDRESS: '', XDG_RUNTIME_DIR: runtime } });
    apps.push(app);
    expect(Date.now() - started).toBeLessThan(60_000);
    await app.session.waitFor(async () => (await app.session.execute<string>('return document.body.innerText;')).includes('系统密钥环不可用'), {
      what: 'the notice that the sign-in is kept for this run only',
    });
    await app.screenshot('keyring-unavailable');
  });
});
