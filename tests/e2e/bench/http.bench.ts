// Throughput of shellFetch in the real window against the curl command line, against what the
// page's own custom-scheme transport carries, and against a bare WebKitGTK program of our own
// that serves the same bytes from its custom scheme (what the platform itself carries, apart from
// our host and page). Downloads run ROUNDS times (default 3), the cases alternating, and print
// min / median / max; peak memory of the host and of its web process for each app case.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';

import { type Kit, startKit } from '../../server-kit';
import { AppDriver, repoRoot } from '../app';
import { descendantsOf, statusMib, webProcessOf } from '../support/processes';

const run = promisify(execFile);
const MB = 1024 * 1024;
const DOWN = Number(process.env.BENCH_DOWN_MB ?? 100) * MB;
const UP = Number(process.env.BENCH_UP_MB ?? 50) * MB;
const rounds = Number(process.env.ROUNDS ?? 3);

function resetPeak(pid: number) {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

// The bare page: each case fetches the bytes from the program's own scheme and reads them as
// ArrayBuffers (whole, or as the chunks of the response's stream), then reports its times.
const barePage = (size: number) => `<!doctype html><html><head><meta charset="utf-8"><title>bare</title></head><body><script>
(async function () {
  var N = ${size}, MB = ${MB};
  async function whole() { var b = await (await fetch('/bytes?size=' + N)).arrayBuffer(); if (b.byteLength !== N) throw new Error('short'); }
  async function streamed() {
    var reader = (await fetch('/bytes?size=' + N)).body.getReader(), n = 0;
    for (;;) { var r = await reader.read(); if (r.done) break; n += r.value.byteLength; }
    if (n !== N) throw new Error('short');
  }
  async function pieces(inFlight) {
    var next = 0, n = 0;
    async function one() {
      while (next < N) {
        var at = next;
        next = Math.min(at + MB, N);
        var got = (await (await fetch('/bytes?size=' + (next - at) + '&at=' + at)).arrayBuffer()).byteLength;
        n += got;
      }
    }
    var all = []; for (var i = 0; i < inFlight; i++) all.push(one());
    await Promise.all(all);
    if (n !== N) throw new Error('short');
  }
  var cases = [['one response', whole], ['one response, read as a stream', streamed], ['1 MiB responses', function () { return pieces(1); }],
    ['1 MiB responses, 3 in flight', function () { return pieces(3); }]];
  var out = [];
  try {
    for (var i = 0; i < cases.length; i++) { var t0 = performance.now(); await cases[i][1](); out.push([cases[i][0], performance.now() - t0]); }
  } catch (e) {
    out = String(e);
  }
  window.webkit.messageHandlers.result.postMessage(out);
})();
</script></body></html>`;

let kit: Kit;
let app: AppDriver;
let bareBinary: string;
let barePagePath: string;
beforeAll(async () => {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-bench-bare-'));
  bareBinary = join(dir, 'bare-bytes');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1']).toString().trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', bareBinary, join(repoRoot, 'tests/e2e/bench/bare/bare-bytes.c'), ...flags]);
  barePagePath = join(dir, 'page.html');
  writeFileSync(barePagePath, barePage(DOWN));
  kit = await startKit({ maxRecordedBody: 1024 });
  // BENCH_APP_BINARY: another build of the app (an earlier commit's), measured beside the same bare program.
  app = await AppDriver.launch({ env: { VELMORA_TEST_CA_FILE: kit.caFile }, binary: process.env.BENCH_APP_BINARY || undefined });
});
afterAll(async () => {
  await app?.close();
  await kit?.close();
});

// One launch of the bare program on a fresh profile: its page's cases, in milliseconds.
async function runBare(): Promise<[string, number][]> {
  const home = mkdtempSync(join(tmpdir(), 'velmora-bench-bare-home-'));
  const child = spawn(bareBinary, [join(home, 'data'), barePagePath, String(DOWN)], {
    env: { ...(process.env as Record<string, string>), HOME: home, XDG_CACHE_HOME: join(home, '.cache'), NO_AT_BRIDGE: '1' },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    return await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error('the bare program sent no figures')), 300_000);
      child.stdout!.on('data', (d) => {
        out += String(d);
        const m = /^RESULT (.*)$/m.exec(out);
        if (!m) return;
        clearTimeout(timer);
        const figures = JSON.parse(m[1]);
        if (typeof figures === 'string') reject(new Error(`the bare page failed: ${figures}`));
        else resolve(figures);
      });
      child.once('exit', (code) => reject(new Error(`the bare program ended (${code}) before its figures`)));
    });
  } finally {
    child.kill('SIGTERM');
  }
}

const median = (v: number[]) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Ten minutes a round: the old path took minutes a round on a loaded machine.
it('prints HTTP figures', async () => {
  const pid = app.hostPid();
  const web = webProcessOf(pid);
  // Per case: milliseconds and peaks of every round.
  const samples = new Map<string, { bytes: number; ms: number[]; host: number[]; web: number[] }>();
  const record = (what: string, bytes: number, ms: number, host = NaN, webPeak = NaN) => {
    const s = samples.get(what) ?? { bytes, ms: [], host: [], web: [] };
    s.ms.push(ms);
    s.host.push(host);
    s.web.push(webPeak);
    samples.set(what, s);
  };
  const measure = async (what: string, bytes: number, run: () => Promise<number>) => {
    resetPeak(pid);
    resetPeak(web);
    const ms = await run();
    record(what, bytes, ms, statusMib(pid, 'VmHWM'), statusMib(web, 'VmHWM'));
  };
  // A loaded machine (or one under perf) may take far longer than the driver's default 30 s.
  await app.session.setTimeouts({ script: 600_000 });
  const page = <T>(body: string, args: unknown[] = []) => app.session.evalAsync<T>(body, args);
  const downloadUrl = kit.url(`/__kit/bytes?size=${DOWN}&chunkSize=${MB}`);

  const shellFetchDownload = () =>
    page<number>(
      `const t0 = performance.now();
       const res = await window.__velmoraE2E.shellFetch(args[0]);
       const reader = res.body.getReader();
       let n = 0;
       for (;;) { const { done, value } = await reader.read(); if (done) break; n += value.length; }
       if (n !== args[1]) throw new Error('short body ' + n);
       return performance.now() - t0;`,
      [downloadUrl, DOWN],
    );

  // BENCH_PERF=<file>: one more shellFetch download first, under `perf record` of the host and
  // every process below it (web and network processes), with call graphs; not counted.
  if (process.env.BENCH_PERF) {
    const pids = descendantsOf(pid).join(',');
    const perf = spawn('perf', ['record', '-g', '-F', '999', '-o', process.env.BENCH_PERF, '-p', pids], { stdio: 'ignore' });
    await new Promise((r) => setTimeout(r, 500));  // perf attaches
    const ms = await shellFetchDownload();
    perf.kill('SIGINT');
    await new Promise((r) => perf.once('exit', r));
    console.log(`profiled shellFetch download: ${ms.toFixed(0)} ms, recorded in ${process.env.BENCH_PERF}`);
  }

  const loads: number[] = [];
  for (let round = 0; round < rounds; round++) {
    loads.push(Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]));
    await measure('download, shellFetch', DOWN, shellFetchDownload);
    await measure('download, shellFetch as a blob', DOWN, () =>
      page<number>(
        `const t0 = performance.now();
         const blob = await (await window.__velmoraE2E.shellFetch(args[0])).blob();
         if (blob.size !== args[1]) throw new Error('short body ' + blob.size);
         return performance.now() - t0;`,
        [downloadUrl, DOWN],
      ),
    );
    // The kit runs in this process: curl must not block its event loop.
    const { stdout } = await run('curl', ['-s', '-o', '/dev/null', '--cacert', kit.caFile, '-w', '%{time_total}', downloadUrl]);
    record('download, curl CLI', DOWN, Number(stdout) * 1000);
    for (const [what, ms] of await runBare()) record(`bare WebKitGTK: ${what}`, DOWN, ms);
    await measure('download, app custom scheme, one response', DOWN, () =>
      page<number>(
        `const t0 = performance.now();
         const buf = await window.__VELMORA_BRIDGE__.invoke('plugin:test|bytes', { size: args[0] });
         if (buf.byteLength !== args[0]) throw new Error('short');
         return performance.now() - t0;`,
        [DOWN],
      ),
    );
    // What the bridge itself carries when bytes cross it 1 MiB per call.
    await measure('download, app bridge 1 MiB/call', DOWN, () =>
      page<number>(
        `const t0 = performance.now();
         let n = 0;
         for (let at = 0; at < args[0]; at += args[1]) {
           const buf = await window.__VELMORA_BRIDGE__.invoke('plugin:test|bytes', { size: Math.min(args[1], args[0] - at) });
           n += buf.byteLength;
         }
         if (n !== args[0]) throw new Error('short');
         return performance.now() - t0;`,
        [DOWN, MB],
      ),
    );
  }

  const sinkUrl = kit.url('/__kit/sink');
  await measure('upload, shellFetch', UP, () =>
    page<number>(
      `const body = new Uint8Array(args[1]).fill(7);
       const t0 = performance.now();
       const res = await window.__velmoraE2E.shellFetch(args[0], { method: 'POST', body });
       const got = await res.json();
       if (got.bytes !== args[1]) throw new Error('short upload ' + got.bytes);
       return performance.now() - t0;`,
      [sinkUrl, UP],
    ),
  );
  const file = join(mkdtempSync(join(tmpdir(), 'velmora-bench-')), 'up.bin');
  writeFileSync(file, Buffer.alloc(UP, 7));
  await measure('upload, curl CLI', UP, async () => {
    const { stdout: t } = await run('curl', ['-s', '-o', '/dev/null', '--cacert', kit.caFile, '--data-binary', `@${file}`, '-w', '%{time_total}', sinkUrl]);
    return Number(t.toString()) * 1000;
  });
  await measure('upload, custom scheme (limit)', UP, () =>
    page<number>(
      `const body = new Uint8Array(args[0]).fill(7);
       const t0 = performance.now();
       const n = await window.__VELMORA_BRIDGE__.invoke('plugin:test|sink', body);
       if (n !== args[0]) throw new Error('short');
       return performance.now() - t0;`,
      [UP],
    ),
  );

  await measure('upload, bridge 1 MiB/call (ceiling)', UP, () =>
    page<number>(
      `const body = new Uint8Array(args[0]).fill(7);
       const t0 = performance.now();
       let n = 0;
       for (let at = 0; at < args[0]; at += args[1]) {
         n += await window.__VELMORA_BRIDGE__.invoke('plugin:test|sink', body.subarray(at, Math.min(at + args[1], args[0])));
       }
       if (n !== args[0]) throw new Error('short');
       return performance.now() - t0;`,
      [UP, MB],
    ),
  );

  // The same with as many calls in flight as shellFetch keeps, for comparison.
  await measure('upload, bridge 1 MiB/call, 3 in flight', UP, () =>
    page<number>(
      `const body = new Uint8Array(args[0]).fill(7);
       const t0 = performance.now();
       let next = 0, n = 0;
       const feeder = async () => {
         while (next < args[0]) {
           const at = next;
           next = Math.min(at + args[1], args[0]);
           const got = await window.__VELMORA_BRIDGE__.invoke('plugin:test|sink', body.subarray(at, next));
           n += got;
         }
       };
       await Promise.all([feeder(), feeder(), feeder()]);
       if (n !== args[0]) throw new Error('short');
       return performance.now() - t0;`,
      [UP, MB],
    ),
  );

  const rtt = await page<number>(
    `for (let i = 0; i < 20; i++) await window.__VELMORA_BRIDGE__.invoke('plugin:window|scale_factor');
     const t0 = performance.now();
     for (let i = 0; i < 300; i++) await window.__VELMORA_BRIDGE__.invoke('plugin:window|scale_factor');
     return (performance.now() - t0) / 300;`,
  );

  const mib = (bytes: number, ms: number) => bytes / MB / (ms / 1000);
  const fmt = (v: number) => (Number.isNaN(v) ? '-' : v.toFixed(0));
  const header = ['case', 'size', 'median ms', 'MiB/s min / median / max', 'host VmHWM MiB', 'web VmHWM MiB'];
  const rows = [...samples].map(([what, s]) => {
    const rates = s.ms.map((ms) => mib(s.bytes, ms));
    return [
      what,
      (s.bytes / MB).toFixed(0) + ' MiB',
      median(s.ms).toFixed(0),
      `${Math.min(...rates).toFixed(1)} / ${median(rates).toFixed(1)} / ${Math.max(...rates).toFixed(1)}`,
      fmt(median(s.host)),
      fmt(median(s.web)),
    ];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (r: string[]) => r.map((c, i) => c.padEnd(widths[i])).join('  ');
  const rate = (what: string) => median(samples.get(what)!.ms.map((ms) => mib(samples.get(what)!.bytes, ms)));
  const bare = [...samples.keys()].filter((k) => k.startsWith('bare WebKitGTK: '));
  const best = bare.reduce((a, b) => (rate(b) > rate(a) ? b : a));
  const share = (a: string, b: string) => `${((100 * rate(a)) / rate(b)).toFixed(0)} %`;
  console.log(
    [
      '',
      `${rounds} rounds of the downloads, load average (1 min) at each: ${loads.join(', ')}`,
      line(header),
      ...rows.map(line),
      '',
      `download, shellFetch: ${share('download, shellFetch', best)} of the bare program's best path (${best.slice(16)}), ${share('download, shellFetch', 'download, curl CLI')} of curl; the bare best path is ${share(best, 'download, curl CLI')} of curl`,
      `upload, shellFetch against the bridge's 1 MiB/call ceiling: ${share('upload, shellFetch', 'upload, bridge 1 MiB/call (ceiling)')}`,
      `empty command round trip: ${rtt.toFixed(3)} ms`,
    ].join('\n'),
  );
}, 600_000 * (rounds + 1));
