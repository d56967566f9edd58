// Real WebDAV shares on loopback for the tests: Apache (mod_dav with its file system store) run
// from a configuration of its own, and `rclone serve webdav` as an independent second server.
// Each runs as the test's child process in a temporary folder, with one Basic user, and is
// stopped by `close()`.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { freePort } from './ports';

export interface WebdavShare {
  kind: 'apache' | 'rclone';
  /** The share's base address, without a trailing "/". */
  url: string;
  username: string;
  password: string;
  /** Where the share keeps its files on disk. */
  root: string;
  /** Apache's access log, one "METHOD path status" line a request (empty for rclone). */
  requests(): string[];
  close(): Promise<void>;
}

export interface WebdavShareOptions {
  username?: string;
  password?: string;
}

const apacheBinary = '/usr/sbin/apache2';
const apacheModules = '/usr/lib/apache2/modules';

// What a share that admits the page's origin sends on every answer; "always" puts them on a
// 401 too, or the window reports a cross-origin failure in place of the login failure.
const corsHeaders: [string, string][] = [
  ['Access-Control-Allow-Origin', '*'],
  ['Access-Control-Allow-Methods', 'GET, PUT, MKCOL, PROPFIND, DELETE, OPTIONS'],
  ['Access-Control-Allow-Headers', 'Authorization, Depth, Content-Type'],
  ['Access-Control-Max-Age', '600'],
];

/** The headers the test proxy in front of rclone adds (rclone sends none). */
export const webdavCorsHeaders: Record<string, string> = Object.fromEntries(corsHeaders);

const modules = ['authn_core', 'authz_core', 'authz_user', 'auth_basic', 'authn_file', 'dav', 'dav_fs', 'headers', 'rewrite', 'mime'];

function apacheConfig(dir: string, port: number, asRoot: boolean): string {
  const root = join(dir, 'root');
  return [
    `ServerRoot ${dir}`,
    'ServerName 127.0.0.1',
    `Listen 127.0.0.1:${port}`,
    `LoadModule mpm_event_module ${apacheModules}/mod_mpm_event.so`,
    ...modules.map((m) => `LoadModule ${m}_module ${apacheModules}/mod_${m}.so`),
    ...(asRoot ? ['User www-data', 'Group www-data'] : []),
    `PidFile ${dir}/httpd.pid`,
    // Apache's 5 s idle limit races a client that reuses a kept connection just as it closes,
    // which a busy machine makes likely: the first request of a later step then fails to connect.
    'KeepAliveTimeout 60',
    `ErrorLog ${dir}/error.log`,
    'LogLevel warn',
    `LogFormat "%m %U %>s" webdav`,
    `CustomLog ${dir}/access.log webdav`,
    `Mutex file:${dir} default`,
    `DavLockDB ${dir}/lock/DavLock`,
    'TypesConfig /etc/mime.types',
    `DocumentRoot ${root}`,
    'RewriteEngine On',
    // The window's preflights carry no credentials: answered before authentication.
    'RewriteCond %{REQUEST_METHOD} =OPTIONS',
    'RewriteRule ^ - [R=204,L]',
    ...corsHeaders.map(([name, value]) => `Header always set ${name} "${value}"`),
    `<Directory ${root}>`,
    '  Dav On',
    '  Options None',
    '  AllowOverride None',
    '  AuthType Basic',
    '  AuthName "webdav"',
    `  AuthUserFile ${dir}/htpasswd`,
    '  <LimitExcept OPTIONS>',
    '    Require valid-user',
    '  </LimitExcept>',
    '</Directory>',
    '',
  ].join('\n');
}

/** Resolves once the server answers on `url`, or fails when the child ends first. */
async function waitUntilServing(child: ChildProcess, url: string, what: () => string): Promise<void> {
  const end = Date.now() + 30000;
  let exited = child.exitCode !== null;
  child.once('exit', () => (exited = true));
  for (;;) {
    if (exited) throw new Error(`the WebDAV server ended before it served: ${what()}`);
    try {
      await fetch(url, { method: 'OPTIONS' });
      return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error(`the WebDAV server did not start: ${what()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  await new Promise<void>((res) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      res();
    });
    child.kill('SIGTERM');
  });
}

function output(child: ChildProcess): () => string {
  const lines: string[] = [];
  child.stdout?.on('data', (d) => lines.push(String(d)));
  child.stderr?.on('data', (d) => lines.push(String(d)));
  return () => lines.join('');
}

/** How one kind of server is started over a prepared folder. */
interface ShareLaunch {
  command: string;
  args: string[];
  env?: NodeJS.ProcessEnv;
  /** Files of its own that tell why it did not start. */
  diagnostics?: () => string;
  requests?: () => string[];
}

const readText = (file: string) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
};

/**
 * Starts a server over a fresh folder with its share in "root", on a free port; tries again
 * on another port when the first was taken between the look and the bind.
 */
async function launchShare(
  kind: WebdavShare['kind'],
  options: WebdavShareOptions,
  prepare: (dir: string, root: string, port: number, username: string, password: string) => ShareLaunch,
): Promise<WebdavShare> {
  const username = options.username ?? 'dav-user';
  const password = options.password ?? 'dav-pass';
  let failure: unknown;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const port = await freePort();
    const dir = mkdtempSync(join(tmpdir(), `velmora-${kind}-`));
    const root = join(dir, 'root');
    mkdirSync(root);
    const remove = () => rmSync(dir, { recursive: true, force: true });
    let child: ChildProcess | undefined;
    try {
      const launch = prepare(dir, root, port, username, password);
      child = spawn(launch.command, launch.args, { env: launch.env ?? process.env, stdio: ['ignore', 'pipe', 'pipe'] });
      const log = output(child);
      const url = `http://127.0.0.1:${port}`;
      await waitUntilServing(child, `${url}/`, () => log() + (launch.diagnostics?.() ?? ''));
      const running = child;
      return {
        kind,
        url,
        username,
        password,
        root,
        requests: launch.requests ?? (() => []),
        close: async () => {
          await stopChild(running);
          remove();
        },
      };
    } catch (error) {
      failure = error;
      if (child) await stopChild(child);
      remove();
    }
  }
  throw failure;
}

/** Apache with mod_dav over a fresh folder, one Basic user, CORS on every answer. */
export async function startApacheWebdav(options: WebdavShareOptions = {}): Promise<WebdavShare> {
  return launchShare('apache', options, (dir, root, port, username, password) => {
    mkdirSync(join(dir, 'lock'));
    const made = spawnSync('htpasswd', ['-cbB', join(dir, 'htpasswd'), username, password], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`htpasswd failed: ${made.stderr}`);
    // Run as root, Apache serves as www-data, which must be able to write the share.
    const asRoot = process.getuid?.() === 0;
    if (asRoot) {
      chmodSync(dir, 0o711);
      for (const d of [root, join(dir, 'lock')]) chownSync(d, 33, 33);
    }
    writeFileSync(join(dir, 'httpd.conf'), apacheConfig(dir, port, asRoot));
    return {
      command: apacheBinary,
      args: ['-f', join(dir, 'httpd.conf'), '-DFOREGROUND'],
      diagnostics: () => readText(join(dir, 'error.log')),
      requests: () => readText(join(dir, 'access.log')).split('\n').filter(Boolean),
    };
  });
}

/** `rclone serve webdav` over a fresh folder with one user; it sends no CORS headers itself. */
export async function startRcloneWebdav(options: WebdavShareOptions = {}): Promise<WebdavShare> {
  return launchShare('rclone', options, (dir, root, port, username, password) => ({
    command: 'rclone',
    args: ['serve', 'webdav', root, '--addr', `127.0.0.1:${port}`, '--user', username, '--pass', password],
    // A config of its own: the test never reads or writes the user's rclone remotes.
    env: { ...process.env, RCLONE_CONFIG: join(dir, 'rclone.conf') },
  }));
}

/** rclone's own WebDAV client on `share`, as an independent reader of what the app wrote. */
function rcloneClient(share: WebdavShare, args: string[]): Buffer {
  const obscured = spawnSync('rclone', ['obscure', share.password], { encoding: 'utf8' });
  if (obscured.status !== 0) throw new Error(`rclone obscure failed: ${obscured.stderr}`);
  const run = spawnSync('rclone', args, {
    env: {
      ...process.env,
      RCLONE_CONFIG: '/dev/null',
      RCLONE_WEBDAV_URL: share.url,
      RCLONE_WEBDAV_USER: share.username,
      RCLONE_WEBDAV_PASS: obscured.stdout.trim(),
    },
    maxBuffer: 512 * 1024 * 1024,
  });
  if (run.status !== 0) throw new Error(`rclone ${args[0]} failed: ${run.stderr.toString()}`);
  return run.stdout;
}

/** A file's bytes as rclone reads them over WebDAV. */
export function rcloneCat(share: WebdavShare, path: string): Buffer {
  return rcloneClient(share, ['cat', `:webdav:${path}`]);
}

/** A folder's entries as rclone lists them over WebDAV (recursively). */
export function rcloneList(share: WebdavShare, path: string): { Path: string; Size: number; IsDir: boolean }[] {
  return JSON.parse(rcloneClient(share, ['lsjson', '-R', `:webdav:${path}`]).toString('utf8')) as { Path: string; Size: number; IsDir: boolean }[];
}

/** rclone's own upload of a local folder into `path` on the share, `transfers` files at once. */
export function rcloneCopy(share: WebdavShare, from: string, path: string, transfers = 3): void {
  rcloneClient(share, ['copy', from, `:webdav:${path}`, '--transfers', String(transfers)]);
}
