// Not a timed test: prints how long a project of 200 MiB of images takes to export into
// Downloads and to import again, beside a bare write of the same bytes, with the web process's
// peak memory for each.
import { statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { statusMib, webProcessOf } from '../support/processes';

const MIB = 1024 ** 2;
const totalMib = Number(process.env.BENCH_MIB ?? 200);
const images = 20;


let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/canvas');
});
afterAll(async () => {
  await app?.close();
});

it(`exports and imports a project of ${totalMib} MiB of images`, async () => {
  const s = app.session;
  await s.setTimeouts({ script: 600_000 });
  const projectId = await s.evalAsync<string>(
    `const [count, each] = arguments;
     const m = window.__velmoraE2E.media;
     for (let i = 0; i < 200 && !(m.AssetStore.getState().hydrated && m.CanvasStore.getState().hydrated); i++) await new Promise((r) => setTimeout(r, 25));
     const nodes = [];
     for (let i = 0; i < count; i += 1) {
       const bytes = new Uint8Array(each);
       for (let at = 0; at < each; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(each, at + 65536)));
       const key = 'image:bench' + String(i).padStart(16, '0');
       await m.ImageStore.setImageBlob(key, new Blob([bytes], { type: 'image/png' }));
       nodes.push({ id: 'n' + i, type: 'image', title: 'n' + i, position: { x: i * 400, y: 0 }, width: 340, height: 240, metadata: { content: '', storageKey: key } });
     }
     const store = m.CanvasStore.getState();
     const id = store.createProject('bench');
     store.updateProject(id, { nodes });
     await new Promise((r) => setTimeout(r, 700));
     return id;`,
    [images, Math.round((totalMib * MIB) / images)],
  );
  const pid = webProcessOf(app.hostPid());
  const downloads = join(app.home, 'Downloads');

  async function phase(label: string, body: string, file?: string) {
    await new Promise((r) => setTimeout(r, 1500));
    const before = statusMib(pid, 'VmRSS');
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const ms = await s.evalAsync<number>(body, [projectId]);
    const peak = statusMib(pid, 'VmHWM');
    return { label, ms, before, peak, above: peak - before, size: file ? statSync(join(downloads, file)).size / MIB : 0 };
  }

  const bare = await phase(
    'bare write',
    `const m = window.__velmoraE2E.media; const a = window.__velmoraE2E.archives;
     const p = m.CanvasStore.getState().openProject(arguments[0]);
     const blobs = await Promise.all(p.nodes.map((n) => m.ImageStore.getImageBlob(n.metadata.storageKey)));
     const t0 = performance.now();
     await a.saveBlobToDownloads(new Blob(blobs), 'bare.bin');
     return performance.now() - t0;`,
    'bare.bin',
  );
  const exported = await phase(
    'export',
    `const m = window.__velmoraE2E.media; const a = window.__velmoraE2E.archives;
     const p = m.CanvasStore.getState().openProject(arguments[0]);
     const t0 = performance.now();
     await a.exportProjectsZip([p], 'bench-export');
     return performance.now() - t0;`,
    'bench-export.zip',
  );
  const imported = await phase(
    'import',
    `const m = window.__velmoraE2E.media; const a = window.__velmoraE2E.archives;
     const p = m.CanvasStore.getState().openProject(arguments[0]);
     const zip = await a.buildProjectsZip([p]);
     await m.ImageStore.deleteStoredImages(p.nodes.map((n) => n.metadata.storageKey));
     const t0 = performance.now();
     await a.importProjectsZip(new File([zip], 'bench-export.zip', { type: 'application/zip' }));
     return performance.now() - t0;`,
  );

  const rows = [bare, exported, imported];
  const archiveMib = exported.size;
  console.log(`\nProject of ${images} images, ${totalMib} MiB; archive ${archiveMib.toFixed(1)} MiB. Web process memory in MiB.`);
  console.log(['case', 'time s', 'RSS before', 'peak', 'peak above before'].join('\t'));
  for (const r of rows) console.log([r.label, (r.ms / 1000).toFixed(2), r.before.toFixed(0), r.peak.toFixed(0), r.above.toFixed(0)].join('\t'));
  console.log(
    `export peak above bare write's: ${(exported.above - bare.above).toFixed(0)} MiB = ${((exported.above - bare.above) / archiveMib).toFixed(2)} archive sizes (target ≤ 2); import peak includes the archive built in the page beforehand`,
  );
});
