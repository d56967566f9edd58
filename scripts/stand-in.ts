// A local stand-in of the maker's service, so the product can be tried without the maker's
// account: the account service (one local account with a second factor) and the gateway,
// which forwards to an OpenAI-compatible service when VELMORA_UPSTREAM_BASE_URL and
// VELMORA_UPSTREAM_API_KEY are set and answers with placeholder media otherwise.
//
//   node --import tsx scripts/stand-in.ts [--dir DIR] [--parent-pid PID]
//
// Loopback only, with a CA of its own made for this run. Writes into DIR: ca.pem,
// runtime-config.js (the page's runtime settings) and, last, ready.json (the ready line,
// also printed on stdout). Runs until SIGTERM/SIGINT, or until the parent process is gone.

import { randomInt } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { startKit, type Kit } from '../tests/server-kit';
import { createAccountService, type AccountService, type ModelEntry } from '../tests/server-kit/modules/account';
import { createMediaGateway, type MediaGateway, type Upstream } from '../tests/server-kit/modules/media-gateway';
import { makePlaceholderMp4 } from '../tests/server-kit/modules/placeholder-media';

export const LOCAL_EMAIL = 'local@velmora.test';

export interface StandInOptions {
  /** Where ca.pem, runtime-config.js and ready.json go (created when missing). */
  dir: string;
  upstream?: Upstream;
  /** Model names the local key offers (default: one per capability). */
  models?: string[];
  videoReadyAfterMs?: number;
  log?(line: string): void;
}

export interface StandIn {
  kit: Kit;
  account: AccountService;
  gateway: MediaGateway;
  origin: string;
  email: string;
  password: string;
  twoFactorCode: string;
  /** The local account's API key (for curl; the page gets it from the account). */
  apiKey: string;
  caFile: string;
  runtimeConfigFile: string;
  runtimeConfig: Record<string, string>;
  readyLine: Record<string, unknown>;
  /** Whether ffmpeg made the placeholder video (offline mode). */
  hasPlaceholderVideo: boolean;
  close(): Promise<void>;
}

const DEFAULT_MODELS: ModelEntry[] = [
  { id: 'gpt-image-2', type: 'image' },
  { id: 'gpt-5.5', type: 'text' },
  { id: 'gpt-4o-mini-tts', type: 'audio' },
  { id: 'seedance-2.0', type: 'video' },
];

const ALPHABET = 'abcdefghjkmnpqrstuvwxyz23456789';

function pick(n: number, alphabet = ALPHABET): string {
  let s = '';
  for (let i = 0; i < n; i++) s += alphabet[randomInt(alphabet.length)];
  return s;
}

/** Easy to type, new each run: three groups of four. */
function newPassword(): string {
  return `${pick(4)}-${pick(4)}-${pick(4)}`;
}

export async function startStandIn(o: StandInOptions): Promise<StandIn> {
  mkdirSync(o.dir, { recursive: true });
  const password = newPassword();
  const twoFactorCode = pick(6, '0123456789');
  const apiKey = `sk-local-${pick(24)}`;
  const models = o.models?.length ? o.models : DEFAULT_MODELS;

  const account = createAccountService({
    email: LOCAL_EMAIL,
    password,
    twoFactorCode,
    user: { id: 1, email: LOCAL_EMAIL, username: '本地体验 Local', balance: 100 },
    keys: [{ id: 'local', key: apiKey, status: 'active', name: 'Local stand-in', group_id: 1 }],
    groups: [{ id: 1, name: 'local', display_name: '本地替身 Local stand-in' }],
    models: { [apiKey]: models },
  });
  const placeholderMp4 = o.upstream ? null : await makePlaceholderMp4();
  const gateway = createMediaGateway({
    acceptKey: (k) => k === apiKey,
    upstream: o.upstream,
    placeholderMp4,
    videoReadyAfterMs: o.videoReadyAfterMs,
    log: o.log,
  });
  // A long-running process: keep few records, but whole bodies, since forwarding needs them.
  const kit = await startKit({ origins: 1, proxy: false, plainHttp: false, maxRecords: 20, maxRecordedBody: 1024 * 1024 * 1024, modules: [account, gateway] });
  const origin = kit.origin;
  // The page opens this in the system browser; it says where the sign-in details are.
  await kit.use({
    name: 'register-page',
    install: ({ route }) => {
      route({
        method: 'GET',
        path: '/register',
        answer: {
          headers: { 'content-type': 'text/html; charset=utf-8' },
          body:
            '<!doctype html><meta charset="utf-8"><title>Velmora local stand-in</title>' +
            '<h1>本地替身服务 / Local stand-in</h1>' +
            '<p>这里不需要注册：登录邮箱、密码和验证码已打印在启动它的终端里。</p>' +
            '<p>No registration needed: the sign-in e-mail, password and code are printed in the terminal that started it.</p>',
        },
      });
    },
  });

  const caFile = join(o.dir, 'ca.pem');
  copyFileSync(kit.caFile, caFile);
  const runtimeConfig = {
    ACCOUNT_SERVICE_BASE_URL: `${origin}/api/v1`,
    GATEWAY_BASE_URL: `${origin}/v1`,
    REGISTER_URL: `${origin}/register`,
  };
  const runtimeConfigFile = join(o.dir, 'runtime-config.js');
  writeFileSync(
    runtimeConfigFile,
    '// Written by scripts/stand-in.ts: points the page at the local stand-in (test build only).\n' +
      `window.__RUNTIME_CONFIG__ = Object.assign(window.__RUNTIME_CONFIG__ || {}, ${JSON.stringify(runtimeConfig, null, 2)});\n`,
  );
  const readyLine = {
    standIn: 'ready',
    origin,
    mode: o.upstream ? 'forward' : 'placeholder',
    caFile,
    runtimeConfigFile,
    pid: process.pid,
  };
  return {
    kit,
    account,
    gateway,
    origin,
    email: LOCAL_EMAIL,
    password,
    twoFactorCode,
    apiKey,
    caFile,
    runtimeConfigFile,
    runtimeConfig,
    readyLine,
    hasPlaceholderVideo: placeholderMp4 !== null,
    close: () => kit.close(),
  };
}

/** The upstream from the environment; both variables or neither. */
export function upstreamFromEnv(env: NodeJS.ProcessEnv, warn: (s: string) => void): Upstream | undefined {
  const baseUrl = env.VELMORA_UPSTREAM_BASE_URL?.trim() ?? '';
  const apiKey = env.VELMORA_UPSTREAM_API_KEY?.trim() ?? '';
  if (!baseUrl && !apiKey) return undefined;
  if (!baseUrl || !apiKey) {
    warn('VELMORA_UPSTREAM_BASE_URL and VELMORA_UPSTREAM_API_KEY must both be set to forward; answering with placeholders.');
    return undefined;
  }
  let url: URL;
  try {
    url = new URL(baseUrl);
  } catch {
    warn('VELMORA_UPSTREAM_BASE_URL is not a URL; answering with placeholders.');
    return undefined;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    warn('VELMORA_UPSTREAM_BASE_URL must be an http or https address; answering with placeholders.');
    return undefined;
  }
  return { baseUrl, apiKey };
}

/** The upstream address as it may be shown: no user info, query or fragment. */
function shownAddress(baseUrl: string): string {
  const u = new URL(baseUrl);
  return `${u.protocol}//${u.host}${u.pathname}`.replace(/\/$/, '');
}

function banner(s: StandIn, upstream: Upstream | undefined, hasVideo: boolean): string {
  const mode = upstream
    ? `转发到 / forwarding to ${shownAddress(upstream.baseUrl)}（密钥来自 / key from VELMORA_UPSTREAM_API_KEY）`
    : `离线占位媒体 / offline placeholder media${hasVideo ? '' : '（无 ffmpeg，视频任务会失败 / no ffmpeg: video tasks fail）'}`;
  const line = '='.repeat(72);
  return [
    line,
    ' Velmora画布 本地替身服务 / local stand-in of the maker’s service',
    line,
    `  地址 / Address            ${s.origin}`,
    `  登录邮箱 / Sign-in e-mail  ${s.email}`,
    `  密码 / Password           ${s.password}`,
    `  验证码 / 2nd-factor code   ${s.twoFactorCode}`,
    `  模式 / Mode               ${mode}`,
    `  CA 证书 / CA file          ${s.caFile}`,
    `  运行时设置 / Runtime settings ${s.runtimeConfigFile}`,
    '  密码和验证码每次启动都会重新生成。 The password and code are new on every start.',
    line,
  ].join('\n');
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: { dir: { type: 'string' }, 'parent-pid': { type: 'string' }, 'no-ready-line': { type: 'boolean' } },
    strict: true,
  });
  const ownDir = !values.dir;
  const dir = values.dir ? resolve(values.dir) : mkdtempSync(join(tmpdir(), 'velmora-stand-in-'));
  const warn = (s: string) => process.stderr.write(`stand-in: ${s}\n`);
  const upstream = upstreamFromEnv(process.env, warn);
  const models = (process.env.VELMORA_STAND_IN_MODELS ?? '').split(',').map((m) => m.trim()).filter(Boolean);
  const standIn = await startStandIn({ dir, upstream, models, log: (l) => process.stderr.write(`stand-in: ${l}\n`) });

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    standIn.close().finally(() => {
      if (ownDir) rmSync(dir, { recursive: true, force: true });
      process.exit(0);
    });
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.on('SIGHUP', stop);
  const parent = Number(values['parent-pid'] ?? 0);
  if (parent > 0) {
    setInterval(() => {
      try {
        process.kill(parent, 0);
      } catch {
        stop();
      }
    }, 1000).unref();
  }

  process.stdout.write(banner(standIn, upstream, standIn.hasPlaceholderVideo) + '\n');
  const line = JSON.stringify(standIn.readyLine);
  // `make run` reads ready.json and shows people the banner alone.
  if (!values['no-ready-line']) process.stdout.write(line + '\n');
  // Written last and renamed into place, so a reader never sees half a file.
  writeFileSync(join(dir, 'ready.json.tmp'), line + '\n');
  renameSync(join(dir, 'ready.json.tmp'), join(dir, 'ready.json'));
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().catch((e: Error) => {
    process.stderr.write(`stand-in: could not start: ${e.stack ?? e}\n`);
    process.exit(1);
  });
}
