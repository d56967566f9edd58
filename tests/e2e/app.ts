// Launches the built host under WebKitWebDriver with a profile of its own.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { Session } from './webdriver';

export const repoRoot = resolve(__dirname, '../..');
export const hostBinary = join(repoRoot, 'build/velmora-canvas');
export const artifactsDir = join(repoRoot, 'artifacts');
export const PAGE_ORIGIN = 'velmora://localhost';

async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as { port: number }).port;
      srv.close(() => res(port));
    });
    srv.on('error', rej);
  });
}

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
  /** Program the driver starts in place of the host (a wrapper that runs the host). */
  binary?: string;
}

function writeRuntimeConfig(home: string, values: Record<string, unknown>): string {
  const file = join(home, 'runtime-config.js');
  writeFileSync(file, `window.__RUNTIME_CONFIG__ = ${JSON.stringify({ E2E_HOOKS: '1', ...values })};\n`);
  return file;
}

export class AppDriver {
  private constructor(
    readonly driver: ChildProcess,
    readonly session: Session,
    readonly home: string,
    private output: string[],
  ) {}

  static async launch(opts: LaunchOptions = {}): Promise<AppDriver> {
    const home = opts.home ?? makeProfile();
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
        VELMORA_TEST_RUNTIME_CONFIG: writeRuntimeConfig(home, opts.runtimeConfig ?? {}),
        NO_AT_BRIDGE: '1',
        ...opts.env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    driver.stdout?.on('data', (d) => output.push(String(d)));
    driver.stderr?.on('data', (d) => output.push(String(d)));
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
    await app.waitForPage();
    return app;
  }

  /** Waits until the page's module script has run. */
  async waitForPage() {
    await this.session.waitFor(
      () => this.session.execute<boolean>('return document.documentElement.dataset.moduleReady === "true";'),
      { what: 'the page module to run' },
    );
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

  log(): string {
    return this.output.join('');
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
