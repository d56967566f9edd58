// Throughput of shellFetch in the real window against the curl command line and against what
// the page's own custom-scheme transport carries; peak host memory for each. Prints one table.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';

import { type Kit, startKit } from '../../server-kit';
import { AppDriver } from '../app';
import { statusMib } from '../support/processes';

const run = promisify(execFile);
const MB = 1024 * 1024;
const DOWN = Number(process.env.BENCH_DOWN_MB ?? 100) * MB;
const UP = Number(process.env.BENCH_UP_MB ?? 50) * MB;

function resetPeak(pid: number) {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

let kit: Kit;
let app: AppDriver;
beforeAll(async () => {
  kit = await startKit({ maxRecordedBody: 1024 });
  app = await AppDriver.launch({ env: { VELMORA_TEST_CA_FILE: kit.caFile } });
});
afterAll(async () => {
  await app?.close();
  await kit?.close();
});

it('prints HTTP figures', async () => {
  const pid = app.hostPid();
  const rows: string[][] = [];
  const measure = async (what: string, bytes: number, run: () => Promise<number>) => {
    resetPeak(pid);
    const idle = statusMib(pid, 'VmRSS');
    const ms = await run();
    const peak = statusMib(pid, 'VmHWM');
    rows.push([what, (bytes / MB).toFixed(0) + ' MiB', ms.toFixed(0) + ' ms', (bytes / MB / (ms / 1000)).toFixed(1), peak.toFixed(0), (peak - idle).toFixed(0)]);
  };
  const page = <T>(body: string, args: unknown[] = []) => app.session.evalAsync<T>(body, args);
  const downloadUrl = kit.url(`/__kit/bytes?size=${DOWN}&chunkSize=${MB}`);

  await measure('download, shellFetch', DOWN, () =>
    page<number>(
      `const t0 = performance.now();
       const res = await window.__velmoraE2E.shellFetch(args[0]);
       const reader = res.body.getReader();
       let n = 0;
       for (;;) { const { done, value } = await reader.read(); if (done) break; n += value.length; }
       if (n !== args[1]) throw new Error('short body ' + n);
       return performance.now() - t0;`,
      [downloadUrl, DOWN],
    ),
  );
  await measure('download, curl CLI', DOWN, async () => {
    // The kit runs in this process: curl must not block its event loop.
    const { stdout } = await run('curl', ['-s', '-o', '/dev/null', '--cacert', kit.caFile, '-w', '%{time_total}', downloadUrl]);
    return Number(stdout) * 1000;
  });
  await measure('download, custom scheme (limit)', DOWN, () =>
    page<number>(
      `const t0 = performance.now();
       const buf = await window.__VELMORA_BRIDGE__.invoke('plugin:test|bytes', { size: args[0] });
       if (buf.byteLength !== args[0]) throw new Error('short');
       return performance.now() - t0;`,
      [DOWN],
    ),
  );

  // What the bridge itself carries when bytes cross it 1 MiB per call: the ceiling for
  // shellFetch, which moves bodies that way.
  await measure('download, bridge 1 MiB/call (ceiling)', DOWN, () =>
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

  const header = ['case', 'size', 'time', 'MiB/s', 'host VmHWM MiB', 'above idle MiB'];
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (r: string[]) => r.map((c, i) => c.padEnd(widths[i])).join('  ');
  const rate = (what: string) => Number(rows.find((r) => r[0] === what)![3]);
  const share = (a: string, b: string) => `${((100 * rate(a)) / rate(b)).toFixed(0)} %`;
  console.log(
    [
      '',
      line(header),
      ...rows.map(line),
      '',
      `shellFetch against the bridge's 1 MiB/call ceiling: upload ${share('upload, shellFetch', 'upload, bridge 1 MiB/call (ceiling)')}, download ${share('download, shellFetch', 'download, bridge 1 MiB/call (ceiling)')}`,
      `empty command round trip: ${rtt.toFixed(3)} ms`,
    ].join('\n'),
  );
});
