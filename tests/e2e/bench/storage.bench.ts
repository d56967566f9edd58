// Not a timed test: prints how long the local-storage tab takes to measure 1 GiB of blobs after a
// restart, and how far the web process's memory rises meanwhile (the blobs' sizes are read from
// their handles, so the rise should stay far below their size).
import { writeFileSync } from 'node:fs';
import { afterAll, it } from 'vitest';

import { AppDriver } from '../app';
import { statusMib, webProcessOf } from '../support/processes';

const MIB = 1024 ** 2;
const totalMib = Number(process.env.BENCH_MIB ?? 1024);
const blobMib = 32;
const targetRiseMib = 50;

let app: AppDriver | undefined;
afterAll(async () => {
  await app?.close();
});

it(`measures ${totalMib} MiB of stored blobs in the local-storage tab`, async () => {
  app = await AppDriver.launch({ signedIn: true });
  const home = app.home;
  await app.session.setTimeouts({ script: 900_000 });
  const count = Math.max(2, Math.round(totalMib / blobMib));
  const each = Math.round((totalMib * MIB) / count);
  const writeStarted = Date.now();
  // Half in each store; the bytes need not vary: only their count is read back.
  await app.session.evalAsync(
    `const [count, each] = args;
     const m = window.__velmoraE2E.media;
     const bytes = new Uint8Array(each);
     for (let i = 0; i < count; i += 1) {
       const id = String(i).padStart(21, '0');
       if (i % 2 === 0) await m.ImageStore.setImageBlob('image:' + id, new Blob([bytes], { type: 'image/png' }));
       else await m.MediaStore.setMediaBlob('video:' + id, new Blob([bytes], { type: 'video/mp4' }));
     }`,
    [count, each],
  );
  const writeMs = Date.now() - writeStarted;
  const expected = { image_files: Math.ceil(count / 2) * each, media_files: Math.floor(count / 2) * each };
  await app.close();

  app = await AppDriver.launch({ home, signedIn: true });
  await app.open('/');
  const pid = webProcessOf(app.hostPid());
  await new Promise((r) => setTimeout(r, 1500));
  const before = statusMib(pid, 'VmRSS');
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const started = Date.now();
  await app.session.execute('window.__velmoraE2E.aiConfigStore.getState().openConfigDialog(false, "local-storage")');
  await app.session.waitFor(() => app!.session.execute<boolean>('return !!document.querySelector(\'[data-storage-store="media_files"]\')'), {
    what: 'the measured stores',
    timeoutMs: 600_000,
  });
  const ms = Date.now() - started;
  const peak = statusMib(pid, 'VmHWM');
  const shown = await app.session.execute<Record<string, number>>(
    `return Object.fromEntries([...document.querySelectorAll('[data-storage-store]')].map((e) => [e.dataset.storageStore, Number(e.dataset.storageBytes)]));`,
  );
  const text = await app.session.execute<string>('return document.querySelector(\'[data-storage-store="image_files"]\').textContent');

  console.log(`\n${count} blobs of ${(each / MIB).toFixed(1)} MiB, ${totalMib} MiB in all; written in ${(writeMs / 1000).toFixed(1)} s.`);
  console.log(['case', 'time s', 'RSS before MiB', 'peak MiB', 'rise MiB', 'target rise MiB'].join('\t'));
  console.log(['open local-storage tab', (ms / 1000).toFixed(2), before.toFixed(0), peak.toFixed(0), (peak - before).toFixed(1), `< ${targetRiseMib}`].join('\t'));
  for (const store of ['image_files', 'media_files'] as const) {
    console.log(`${store}: shown ${shown[store]} B, stored ${expected[store]} B — ${shown[store] === expected[store] ? 'match' : 'MISMATCH'}`);
  }
  console.log(`image row reads: ${text}`);
});
