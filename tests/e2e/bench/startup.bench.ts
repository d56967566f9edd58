// Not a timed test: start-up of the app against a bare GTK3 + WebKitGTK window of our own, run
// alternately on fresh profiles. Both pages report their marks themselves (no WebDriver): the
// bare page through a script message, the app through the host's fetch to a loopback server.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync } from 'node:zlib';
import { afterAll, beforeAll, it } from 'vitest';

import { type Kit, startKit } from '../../server-kit';
import { hostBinary, makeProfile, repoRoot } from '../app';
import { descendantsOf, statusMib } from '../support/processes';

const rounds = Number(process.env.ROUNDS ?? 7);
const restMs = 1000;

// `steps`: the page's own marks and ours on the way to the form; `styles`: style elements and
// their characters once the form is up (the widget set should have injected next to none).
type Marks = { timeOrigin: number; paint?: number; frame: number; form: number; steps?: [string, number][]; styles?: [number, number] };

// Page side, shared by both pages: navigation start is the time origin; first paint from paint
// timing (the first frame callback where that is missing); the form mark two frames after the
// password input exists. Marks named 'bench: ...' are ours; the app sets its own (main.tsx).
const marksScript = (send: string) => `(function () {
  var marks = { timeOrigin: performance.timeOrigin };
  requestAnimationFrame(function () { marks.frame = performance.now(); });
  function paint() {
    var entries = performance.getEntriesByType('paint');
    for (var i = 0; i < entries.length; i++) if (marks.paint === undefined || entries[i].startTime < marks.paint) marks.paint = entries[i].startTime;
  }
  var seen = false;
  var gate = false;
  function check() {
    if (!gate && document.querySelector('[data-testid=auth-waiting]')) {
      gate = true;
      performance.mark('bench: gate rendered');
    }
    if (seen || !document.querySelector('input[type=password]')) return;
    seen = true;
    performance.mark('bench: password input exists');
    observer.disconnect();
    requestAnimationFrame(function () { performance.mark('bench: first frame with it'); requestAnimationFrame(function () {
      marks.form = performance.now();
      var styles = document.querySelectorAll('style'), chars = 0;
      for (var i = 0; i < styles.length; i++) chars += styles[i].textContent.length;
      marks.styles = [styles.length, chars];
      marks.steps = performance.getEntriesByType('mark').map(function (e) { return [e.name, e.startTime]; });
      setTimeout(function () { paint(); (${send})(marks); }, 50);
    }); });
  }
  var observer = new MutationObserver(check);
  observer.observe(document.documentElement, { childList: true, subtree: true });
  check();
})();`;

const bareSend = `function (m) { window.webkit.messageHandlers.marks.postMessage(m); }`;
const appSend = (url: string) => `function (m) {
  var bridge = window.__VELMORA_BRIDGE__;
  var config = { method: 'POST', url: ${JSON.stringify(url)}, headers: [['content-type', 'application/json']], data: null };
  bridge.invoke('plugin:http|fetch', new TextEncoder().encode(JSON.stringify(m)), { headers: { clientConfig: JSON.stringify(config) } })
    .then(function (rid) { return bridge.invoke('plugin:http|fetch_send', { rid: rid }); })
    .then(function (r) { return bridge.invoke('plugin:http|fetch_cancel_body', { rid: r.rid }); })
    .catch(function (e) { console.error('marks not sent', e); });
}`;

// A sign-in form of the same size as the app's, in plain markup.
const barePage = (script: string) => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>bare</title>
<style>body{font-family:sans-serif;background:#111;color:#eee;display:flex;align-items:center;justify-content:center;height:100vh;margin:0}
form{width:360px;padding:32px;border-radius:12px;background:#1c1c1c}input,button{display:block;width:100%;margin:8px 0;padding:8px;box-sizing:border-box}</style>
</head><body><form><h1>Sign in</h1><label>Email<input type="email"></label><label>Password<input type="password"></label>
<button type="submit">Sign in</button></form><script>${script}</script></body></html>`;

function rssMb(pid: number): number {
  return descendantsOf(pid).reduce((sum, p) => sum + statusMib(p, 'VmRSS'), 0);
}

async function stop(child: ChildProcess) {
  if (child.exitCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
  await exited;
  clearTimeout(timer);
}

function profileEnv(home: string): Record<string, string> {
  return {
    ...(process.env as Record<string, string>),
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    NO_AT_BRIDGE: '1',
  };
}

interface Sample {
  nav: number;
  paint: number;
  form: number;
  rss: number;
  steps: [string, number][];
  styles?: [number, number];
}

function sample(launchedAt: number, marks: Marks, rss: number): Sample {
  const nav = marks.timeOrigin - launchedAt;
  return { nav, paint: nav + (marks.paint ?? marks.frame), form: nav + marks.form, rss, steps: marks.steps ?? [], styles: marks.styles };
}

let kit: Kit;
let bareBinary: string;
let barePagePath: string;
beforeAll(async () => {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-bench-bare-'));
  bareBinary = join(dir, 'bare-webview');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1']).toString().trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', bareBinary, join(repoRoot, 'tests/e2e/bench/bare/bare-webview.c'), ...flags]);
  barePagePath = join(dir, 'page.html');
  writeFileSync(barePagePath, barePage(marksScript(bareSend)));
  kit = await startKit({ maxRecordedBody: 4096 });
});
afterAll(async () => {
  await kit?.close();
});

// `cpu`: the bare program paints on the CPU, as the app chooses to where there is no GPU
// (src/platform/tile_painting.h), so the pair is also compared like for like.
async function runBare(home: string, cpu = false): Promise<Sample> {
  const env = { ...profileEnv(home), ...(cpu ? { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } : {}) };
  const launchedAt = performance.timeOrigin + performance.now();
  const child = spawn(bareBinary, [join(home, 'bare-data'), barePagePath], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const marks = await new Promise<Marks>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('bare window sent no marks')), 20000);
    child.stdout!.on('data', (d) => {
      out += String(d);
      const m = /^MARKS (.*)$/m.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(JSON.parse(m[1]));
      }
    });
  });
  await new Promise((r) => setTimeout(r, restMs));
  const rss = rssMb(child.pid!);
  await stop(child);
  return sample(launchedAt, marks, rss);
}

let appRun = 0;
async function runApp(home: string): Promise<Sample> {
  const path = `/__bench/marks/${++appRun}`;
  const config = join(home, 'runtime-config.js');
  writeFileSync(config, `window.__RUNTIME_CONFIG__ = {};\n${marksScript(appSend(kit.url(path)))}\n`);
  const arrived = kit.waitForRequest((r) => r.path === path, { timeoutMs: 30000 });
  const launchedAt = performance.timeOrigin + performance.now();
  const child = spawn(hostBinary, [], {
    env: { ...profileEnv(home), VELMORA_TEST_RUNTIME_CONFIG: config, VELMORA_TEST_CA_FILE: kit.caFile },
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  const request = await arrived;
  const marks = JSON.parse(request.body.toString('utf8')) as Marks;
  await new Promise((r) => setTimeout(r, restMs));
  const rss = rssMb(child.pid!);
  await stop(child);
  return sample(launchedAt, marks, rss);
}

function chunkRows(): string[] {
  const dist = join(repoRoot, 'dist');
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  // Linked, or named by the start scripts that fetch them (vite.config.ts).
  const first = new Set([...html.matchAll(/"\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]));
  const files = readdirSync(join(dist, 'assets')).filter((f) => /\.(js|css)$/.test(f));
  const size = (f: string) => {
    const raw = readFileSync(join(dist, f));
    return { raw: raw.length, br: brotliCompressSync(raw).length };
  };
  const kb = (n: number) => (n / 1000).toFixed(1) + ' kB';
  const rows: string[] = [];
  let firstRaw = 0;
  let firstBr = 0;
  for (const f of [...first]) {
    const s = size(f);
    firstRaw += s.raw;
    firstBr += s.br;
  }
  rows.push(`first chunk (entry + preloads, ${first.size} files): ${kb(firstRaw)} (brotli ${kb(firstBr)})`);
  for (const f of files.sort()) {
    const rel = `assets/${f}`;
    const s = size(rel);
    rows.push(`  ${first.has(rel) ? 'first ' : 'lazy  '} ${f.padEnd(40)} ${kb(s.raw).padStart(10)}  brotli ${kb(s.br)}`);
  }
  return rows;
}

it('prints start-up figures', async () => {
  if (!existsSync(hostBinary)) throw new Error('build the host first (make build)');
  const results: Record<string, Sample[]> = {
    'bare cold': [],
    'bare, CPU painting, cold': [],
    'app cold': [],
    'bare warm': [],
    'bare, CPU painting, warm': [],
    'app warm': [],
  };
  // A throwaway pair first: the first launch after a build pays for disk caches.
  await runBare(makeProfile('bench-bare'));
  await runApp(makeProfile('bench-app'));
  for (let i = 0; i < rounds; i++) {
    const bareHome = makeProfile('bench-bare');
    const cpuHome = makeProfile('bench-bare-cpu');
    const appHome = makeProfile('bench-app');
    results['bare cold'].push(await runBare(bareHome));
    results['bare, CPU painting, cold'].push(await runBare(cpuHome, true));
    results['app cold'].push(await runApp(appHome));
    results['bare warm'].push(await runBare(bareHome));
    results['bare, CPU painting, warm'].push(await runBare(cpuHome, true));
    results['app warm'].push(await runApp(appHome));
  }
  const stats = (xs: number[]) => {
    const s = [...xs].sort((a, b) => a - b);
    return { min: s[0], med: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
  };
  const fmt = (xs: number[], unit = 'ms') => {
    const s = stats(xs);
    return `${s.min.toFixed(0)} / ${s.med.toFixed(0)} / ${s.max.toFixed(0)} ${unit}`;
  };
  const lines = [`start-up, ${rounds} rounds, min / median / max (from launch)`];
  const header = ['case', 'navigation start', 'first paint', 'sign-in form', 'RSS after (MiB)'];
  const rows = Object.entries(results).map(([name, xs]) => [
    name,
    fmt(xs.map((x) => x.nav)),
    fmt(xs.map((x) => x.paint)),
    fmt(xs.map((x) => x.form)),
    fmt(xs.map((x) => x.rss), ''),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (r: string[]) => r.map((c, i) => c.padEnd(widths[i])).join('  ');
  lines.push(line(header), ...rows.map(line), '');
  for (const temp of ['cold', 'warm']) {
    const app = results[`app ${temp}`];
    const med = (xs: Sample[], f: (s: Sample) => number) => stats(xs.map(f)).med;
    const since = (s: Sample, k: 'paint' | 'form') => s[k] - s.nav;
    for (const [label, bare] of [
      ['bare', results[`bare ${temp}`]],
      ['bare painting on the CPU', results[`bare, CPU painting, ${temp}`]],
    ] as const) {
      lines.push(
        `${temp}, against ${label}: from navigation start, first paint ${med(app, (s) => since(s, 'paint')).toFixed(0)} ms vs ${med(bare, (s) => since(s, 'paint')).toFixed(0)} ms` +
          ` (${(med(app, (s) => s.paint) / med(bare, (s) => s.paint)).toFixed(2)}x from launch);` +
          ` sign-in form ${med(app, (s) => since(s, 'form')).toFixed(0)} ms vs ${med(bare, (s) => since(s, 'form')).toFixed(0)} ms` +
          ` (${(med(app, (s) => s.form) / med(bare, (s) => s.form)).toFixed(2)}x from launch)`,
      );
    }
  }
  // Where the app's time goes: each mark's median from navigation start, in order.
  for (const temp of ['cold', 'warm']) {
    const app = results[`app ${temp}`];
    const at = new Map<string, number[]>();
    for (const x of app) for (const [name, t] of x.steps) at.set(name, [...(at.get(name) ?? []), t]);
    for (const x of app) at.set('bench: sign-in form', [...(at.get('bench: sign-in form') ?? []), x.form - x.nav]);
    const steps = [...at].map(([name, ts]) => [stats(ts).med, name] as const).sort((a, b) => a[0] - b[0]);
    lines.push('', `app ${temp}, medians from navigation start:`, ...steps.map(([t, name]) => `  ${t.toFixed(0).padStart(5)} ms  ${name}`));
  }
  const styles = results['app cold'].find((x) => x.styles)?.styles;
  if (styles) lines.push('', `style elements on the sign-in page: ${styles[0]} (${styles[1]} characters)`);
  lines.push('', ...chunkRows());
  console.log(['', ...lines].join('\n'));
});
