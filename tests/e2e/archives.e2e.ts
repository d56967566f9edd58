// The project list, project archives through the Downloads folder and back, in the real window.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { localHeaders } from '../../ui/library/archives/zipTestTools';
import { AppDriver } from './app';
import { createProject, motionEnded, node, sleep, waitForCanvas } from './support/canvas';
import { isWholeZip } from './support/downloads';

const media = 'const m = window.__velmoraE2E.media;';
const whenLoaded = `${media}
  const loaded = (store) => new Promise((r) => { if (store.getState().hydrated) return r(); const off = store.subscribe((s) => { if (s.hydrated) { off(); r(); } }); });
  await loaded(m.AssetStore);
  await loaded(m.CanvasStore);`;

async function waitUntil(what: string, ok: () => boolean | Promise<boolean>, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await ok())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** A short real video and audio file, made by ffmpeg. */
function makeMediaFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-archive-media-'));
  const video = join(dir, 'clip.mp4');
  const audio = join(dir, 'tone.mp3');
  const quiet = ['-hide_banner', '-loglevel', 'error', '-y'];
  execFileSync('ffmpeg', [...quiet, '-f', 'lavfi', '-i', 'color=c=blue:s=64x48:d=0.4', '-pix_fmt', 'yuv420p', video]);
  execFileSync('ffmpeg', [...quiet, '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.4', audio]);
  return { video: readFileSync(video).toString('base64'), audio: readFileSync(audio).toString('base64') };
}

const pythonEntries = (file: string) =>
  JSON.parse(
    execFileSync('python3', ['-c', 'import json,sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(json.dumps({"bad": z.testzip(), "names": z.namelist(), "methods": sorted({i.compress_type for i in z.infolist()})}))', file], {
      encoding: 'utf8',
    }),
  ) as { bad: string | null; names: string[]; methods: number[] };

describe('the project list and project archives in the real window', () => {
  let app: AppDriver;
  const find = (css: string) =>
    app.session.waitFor(() => app.session.findElement(css).catch(() => undefined), { what: css }) as Promise<string>;
  /** Clicks once nothing (a closing dialog, a notice) covers the element. */
  const clickWhenFree = (css: string) =>
    app.session.waitFor(async () => app.session.click(await find(css)).then(() => true, () => false), { what: `a click on ${css}` });
  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
  });
  afterAll(async () => {
    await app?.close();
  });

  it('"/canvas?mode=recent" on an empty profile creates and opens "Velmora画布 1"', async () => {
    await app.open('/canvas?mode=recent');
    await waitUntil('a canvas to open', async () => /\/canvas\/[A-Za-z0-9_-]{21}$/.test(await app.session.currentUrl()));
    const titles = await app.session.execute<string[]>(`return window.__velmoraE2E.canvasStore.getState().projects.map((p) => p.title);`);
    expect(titles).toEqual(['Velmora画布 1']);
    const id = (await app.session.currentUrl()).split('/').pop()!;
    await waitForCanvas(app, id);
    await app.session.execute(`window.__velmoraE2E.canvasStore.getState().deleteProjects([arguments[0]]);`, [id]);
  });

  it('exports a project from its card into Downloads, deletes it through the dialog, imports it back and shows its images', async () => {
    const files = makeMediaFiles();
    const stored = await app.session.evalAsync<{ keys: string[]; sizes: number[] }>(
      `${whenLoaded}
       const [video, audio] = arguments;
       const picture = async (colour) => {
         const c = document.createElement('canvas'); c.width = 24; c.height = 16;
         const g = c.getContext('2d'); g.fillStyle = colour; g.fillRect(0, 0, 24, 16);
         return new Promise((r) => c.toBlob(r, 'image/png'));
       };
       const bytes = (b64) => Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
       const a = await m.ImageStore.uploadImage(await picture('#e11d48'));
       const b = await m.ImageStore.uploadImage(await picture('#16a34a'));
       const v = await m.MediaStore.uploadMedia(new Blob([bytes(video)], { type: 'video/mp4' }), 'video');
       const s = await m.MediaStore.uploadMedia(new Blob([bytes(audio)], { type: 'audio/mpeg' }), 'audio');
       return { keys: [a.storageKey, b.storageKey, v.storageKey, s.storageKey], sizes: [a.bytes, b.bytes, v.bytes, s.bytes] };`,
      [files.video, files.audio],
    );
    const [imageA, imageB, video, audio] = stored.keys;
    const title = 'Archive trip 旅行';
    const id = await createProject(app, {
      title,
      nodes: [
        node({ id: 'a', type: 'image', x: 0, y: 0, metadata: { content: 'blob:stale', storageKey: imageA, status: 'success' } }),
        node({ id: 'b', type: 'image', x: 400, y: 0, metadata: { content: 'blob:stale', storageKey: imageB, status: 'success' } }),
        node({ id: 'v', type: 'video', x: 0, y: 300, width: 420, height: 236, metadata: { content: 'blob:stale', storageKey: video, status: 'success' } }),
        node({ id: 's', type: 'audio', x: 500, y: 300, height: 120, metadata: { content: 'blob:stale', storageKey: audio, status: 'success' } }),
      ],
    });

    await app.open('/canvas');
    await app.session.click(await find(`[data-project-card="${id}"] [data-action="export"]`));
    const downloads = join(app.home, 'Downloads');
    const archive = join(downloads, `${title}.zip`);
    await waitUntil('the whole archive in Downloads', () => isWholeZip(archive) && readFileSync(archive).length > stored.sizes.reduce((x, y) => x + y, 0));
    const read = pythonEntries(archive);
    expect(read.bad).toBeNull();
    expect(read.methods).toEqual([0]);
    expect(read.names[0]).toBe('projects.json');
    // Each local header holds its CRC-32 and sizes, as readers that go by them alone need.
    for (const h of localHeaders(readFileSync(archive))) {
      expect(h.flags & 0x08, h.name).toBe(0);
      expect({ crc: h.crc, compressedSize: h.compressedSize, size: h.size }, h.name).toEqual(h.central);
    }
    const first = spawnSync('funzip', [archive], { maxBuffer: 64 * 1024 ** 2 });
    expect(String(first.stderr)).not.toMatch(/crc|error/i);
    expect(first.status).toBe(0);
    expect(read.names.slice(1).sort()).toEqual(stored.keys.map((k) => `projects/${id}/files/${k.replace(':', '_')}.${{ image: 'png', video: 'mp4', audio: 'mp3' }[k.split(':')[0]]}`).sort());

    await app.session.execute(
      `const store = window.__velmoraE2E.media.AssetStore; const real = store.getState().cleanupImages;
       window.__cleanups = 0; store.setState({ cleanupImages: (...a) => { window.__cleanups += 1; return real(...a); } });`,
    );
    await app.session.click(await find(`[data-project-card="${id}"] [data-action="delete"]`));
    await app.session.click(await find('[data-action="confirm-delete"]'));
    await waitUntil('the card to go', async () => !(await app.session.execute<boolean>(`return !!document.querySelector('[data-project-card]');`)));
    // One clean-up: a second would come with the confirmation, before its dialog has closed.
    await waitUntil('the dialog to close', async () => !(await app.session.execute<boolean>(`return !!document.querySelector('[data-action="confirm-delete"]');`)));
    await motionEnded(app);
    expect(await app.session.execute<number>('return window.__cleanups;')).toBe(1);
    expect(await app.session.execute<number>(`return window.__velmoraE2E.canvasStore.getState().projects.length;`)).toBe(0);

    // The clean-up may keep fresh uploads for a while; drop the blobs so the import must bring them back.
    await app.session.evalAsync(`${media} await m.ImageStore.deleteStoredImages([arguments[0], arguments[1]]); await m.MediaStore.deleteStoredMedia([arguments[2], arguments[3]]);`, stored.keys);
    expect(await app.session.evalAsync<unknown[]>(`${media} return [...await m.storedKeys('image'), ...await m.storedKeys('media')];`)).toEqual([]);

    await app.session.sendKeys(await find('input[data-project-import]'), archive);
    await waitUntil('the imported card', () => app.session.execute<boolean>(`return !!document.querySelector('[data-project-card]');`));
    const imported = await app.session.execute<{ id: string; title: string }>(`const [p] = window.__velmoraE2E.canvasStore.getState().projects; return { id: p.id, title: p.title };`);
    expect(imported.title).toBe(title);
    expect(imported.id).not.toBe(id);
    expect(await app.session.execute<string>(`return document.querySelector('input[data-project-import]').value;`)).toBe('');
    const sizes = await app.session.evalAsync<number[]>(
      `${media} const [a, b, v, s] = arguments;
       return [(await m.ImageStore.getImageBlob(a)).size, (await m.ImageStore.getImageBlob(b)).size, (await m.MediaStore.getMediaBlob(v)).size, (await m.MediaStore.getMediaBlob(s)).size];`,
      stored.keys,
    );
    expect(sizes).toEqual(stored.sizes);

    await clickWhenFree(`[data-project-card="${imported.id}"] h3`);
    await waitForCanvas(app, imported.id);
    const widths = await app.session.waitFor(
      async () => {
        const w = await app.session.execute<number[]>(
          `return ['a', 'b'].map((n) => { const img = document.querySelector('[data-node-id="' + n + '"] img'); return img && img.complete ? img.naturalWidth : 0; });`,
        );
        return w.every((x) => x > 0) ? w : undefined;
      },
      { what: 'both images to show' },
    );
    expect(widths).toEqual([24, 24]);
    const keys = await app.session.execute<string[]>(
      `return window.__velmoraE2E.canvasStore.getState().projects[0].nodes.map((n) => n.metadata.storageKey);`,
    );
    expect(keys).toEqual(stored.keys);
  });

  it('saving "report.json" twice leaves one file with the second content', async () => {
    const result = await app.session.evalAsync<unknown[]>(
      `const { saveBlobToDownloads } = window.__velmoraE2E.archives;
       return [await saveBlobToDownloads(new Blob(['{"n":1}']), 'report.json'), await saveBlobToDownloads(new Blob(['{"n":2}']), 'report.json')];`,
    );
    const downloads = join(app.home, 'Downloads');
    // Each save says where it went.
    expect(result).toEqual([
      { name: 'report.json', folder: downloads },
      { name: 'report.json', folder: downloads },
    ]);
    expect(readdirSync(downloads).filter((f) => f.startsWith('report'))).toEqual(['report.json']);
    expect(readFileSync(join(downloads, 'report.json'), 'utf8')).toBe('{"n":2}');
  });

  it('shows the list in both themes', async () => {
    await createProject(app, { title: '产品发布会 Launch', nodes: [node({ id: 't', type: 'text', x: 0, y: 0, metadata: { content: 'x' } })] });
    await createProject(app, { title: 'Moodboard', nodes: [] });
    for (const theme of ['dark', 'light']) {
      await app.session.execute(`localStorage.setItem('endless-board:theme_store', JSON.stringify({ state: { theme: arguments[0] }, version: 0 }));`, [theme]);
      await app.open('/canvas');
      await app.session.waitFor(() => app.session.execute<boolean>(`return document.querySelectorAll('[data-project-card]').length === 3;`), { what: 'three cards' });
      await app.session.click(await find('[data-project-card] input[type="checkbox"]'));
      await waitUntil('the tick', () => app.session.execute<boolean>(`return document.querySelector('[data-project-card] input[type="checkbox"]').checked;`));
      await motionEnded(app, 'the tick to be drawn');
      const file = await app.screenshot(`project-list-${theme}`);
      expect(existsSync(file)).toBe(true);
    }
  });

  const soundProject = (title: string) => ({
    id: `id-${title}`,
    title,
    createdAt: '2026-01-02T03:04:05.000Z',
    updatedAt: '2026-01-02T03:04:05.000Z',
    nodes: [node({ id: 't', type: 'text', x: 0, y: 0, metadata: { content: title } })],
    connections: [],
  });
  const cardTitles = () => app.session.execute<string[]>(`return [...document.querySelectorAll('[data-project-card] h3')].map((h) => h.textContent);`);

  it('imports the good projects of a hand-edited archive and says how many it skipped', async () => {
    await app.open('/canvas');
    await app.session.evalAsync(`${whenLoaded} m.CanvasStore.getState().replaceProjects([]);`);
    const manifest = {
      app: 'endless-board',
      version: 3,
      exportedAt: '2026-01-02T03:04:05.000Z',
      projects: [
        { project: soundProject('Good 好'), files: [] },
        { project: { ...soundProject('x'), title: { text: 'a record' } }, files: [] },
        { project: { ...soundProject('y'), nodes: [null, 7, 'x'] }, files: [] },
      ],
    };
    const file = join(mkdtempSync(join(tmpdir(), 'velmora-crafted-')), 'crafted.zip');
    writeFileSync(file, zipSync({ 'projects.json': new TextEncoder().encode(JSON.stringify(manifest, null, 2)) }));
    await app.session.sendKeys(await find('input[data-project-import]'), file);
    const skipped = '已导入 1 个画布，跳过 2 个无法读取的画布';
    await waitUntil('the notice of the skipped projects', () =>
      app.session.execute<boolean>(`return [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.trim() === arguments[0]);`, [skipped]),
    );
    await waitUntil('the imported card', async () => (await cardTitles()).length === 1);
    expect(await cardTitles()).toEqual(['Good 好']);
  });

  it('a stored project the pages cannot show is repaired on load: the list and its canvas open', async () => {
    const stored = JSON.stringify({
      state: {
        projects: [
          soundProject('Sound'),
          'junk',
          { ...soundProject('Broken'), title: { text: 'a record' }, updatedAt: 'never', nodes: [null, 7, 'x', node({ id: 'kept', type: 'text', x: 0, y: 0, metadata: { content: 'kept' } })] },
        ],
      },
      version: 0,
    });
    // Written straight into IndexedDB, as an older build or another writer would have left it.
    await app.session.evalAsync(
      `${whenLoaded}
       await window.__velmoraE2E.canvasStoreStorage.flush();
       const db = await new Promise((resolve, reject) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
       await new Promise((resolve, reject) => { const tx = db.transaction('app_state', 'readwrite'); tx.objectStore('app_state').put(arguments[0], 'endless-board:canvas_store'); tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); });
       db.close();`,
      [stored],
    );
    await app.open('/canvas');
    await waitUntil('two cards', async () => (await cardTitles()).length === 2);
    expect(await cardTitles()).toEqual(['Sound', '未命名画布']);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-route-error]');`)).toBe(false);
    const repaired = await app.session.execute<{ id: string; title: string; nodes: string[] }>(
      `const p = window.__velmoraE2E.canvasStore.getState().projects[1]; return { id: p.id, title: p.title, nodes: p.nodes.map((n) => n.id) };`,
    );
    expect(repaired).toMatchObject({ id: 'id-Broken', title: '未命名画布', nodes: ['kept'] });
    await clickWhenFree(`[data-project-card="${repaired.id}"] h3`);
    await waitForCanvas(app, repaired.id);
    await find('[data-node-id="kept"]');
  });

  it('a page that throws shows the error screen with a way back instead of the router\'s own', async () => {
    await app.open('/canvas');
    // A record title that reached the store without its load (the load would have repaired it).
    await app.session.evalAsync(`${whenLoaded} m.CanvasStore.setState({ projects: [{ ...m.CanvasStore.getState().projects[0], id: 'thrown', title: { text: 'x' } }] });`);
    const screen = await app.text('[data-route-error]');
    expect(screen).toContain('此页面出错，无法显示。已保存的内容不受影响。');
    expect(screen).not.toContain('Unexpected Application Error');
    await app.screenshot('route-error');
    await app.session.evalAsync(`${whenLoaded} m.CanvasStore.getState().replaceProjects([]);`);
    await app.session.click(await find('[data-route-error-projects]'));
    await find('[data-testid="project-list-empty"]');
  });
});
