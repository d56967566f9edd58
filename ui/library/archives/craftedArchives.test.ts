// Crafted and hand-edited archives against the real blob stores (fake IndexedDB), and the
// written archives' local headers as strict readers see them.
import { zipSync } from 'fflate';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { useCanvasStore } from '../../canvas-model/canvasStore';
import { openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { MediaStore } from '../../canvas-model/media/mediaStore';
import type { CanvasProject } from '../../canvas-model/types';
import { buildProjectsZip, importProjectsZip } from './projectArchive';
import { pageRestoreStores, type RestoreStores } from './restoreBlobs';
import { readZip } from './zipContainer';
import { buildZip, ZIP_READ_BYTES } from './zipWriter';
import { funzipFirst, localHeaders, pythonReport } from './zipTestTools';

const MIB = 1024 ** 2;
const encode = (value: unknown) => new TextEncoder().encode(typeof value === 'string' ? value : JSON.stringify(value));

/** An archive made by fflate's own writer, entries deflated: nothing of ours writes it. */
const crafted = (manifest: unknown, files: Record<string, Uint8Array> = {}) =>
  new Blob([zipSync({ 'projects.json': encode(manifest), ...files }, { level: 9 })]);

const node = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  type: 'image',
  title: id,
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata: {},
  ...extra,
});
const goodProject = (title: string, extra: Record<string, unknown> = {}) => ({
  id: 'old-id',
  title,
  createdAt: '2026-01-02T03:04:05.000Z',
  updatedAt: '2026-01-02T03:04:05.000Z',
  nodes: [node('a')],
  connections: [],
  chatSessions: [],
  activeChatId: null,
  backgroundMode: 'dots',
  showImageInfo: false,
  viewport: { x: 1, y: 2, k: 1.5 },
  ...extra,
});

async function storedKeys() {
  const db = await openEndlessBoardDb();
  return [...((await db.getAllKeys('image_files')) as string[]), ...((await db.getAllKeys('media_files')) as string[])].sort();
}

beforeAll(async () => {
  await useCanvasStore.persistence.loaded;
});
beforeEach(async () => {
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear('image_files'), db.clear('media_files')]);
  useCanvasStore.getState().replaceProjects([]);
});

describe('a crafted project archive', () => {
  it('imports its good projects only, counts the skipped ones and stores no media of theirs', async () => {
    const bad: Array<[string, unknown]> = [
      ['a title that is a record', goodProject('x', { title: { text: 'hi' } })],
      ['nodes [null, 7, "x"]', goodProject('x', { nodes: [null, 7, 'x'] })],
      ['nodes not a list', goodProject('x', { nodes: 'x' })],
      ['a node without an id', goodProject('x', { nodes: [node('')] })],
      ['a node whose width is text', goodProject('x', { nodes: [node('a', { width: '340' })] })],
      ['a node whose position is missing', goodProject('x', { nodes: [node('a', { position: undefined })] })],
      ['a node whose metadata is a list', goodProject('x', { nodes: [node('a', { metadata: [] })] })],
      ['a connection that is text', goodProject('x', { connections: ['a->b'] })],
      ['a time that is not one', goodProject('x', { updatedAt: 'yesterday' })],
      ['a viewport of scale 0', goodProject('x', { viewport: { x: 0, y: 0, k: 0 } })],
      ['an unknown background mode', goodProject('x', { backgroundMode: 'neon' })],
      ['a project that is text', 'project'],
      ['a file list that is a record', null],
    ];
    const manifest = {
      app: 'endless-board',
      version: 3,
      projects: [
        { project: goodProject('Kept 1'), files: [{ storageKey: 'image:kept', path: 'kept.png', mimeType: 'image/png', bytes: 3 }] },
        ...bad.map(([, project], i) =>
          project === null
            ? { project: goodProject('x'), files: { 0: 'x' } }
            : { project, files: [{ storageKey: `image:bad${i}`, path: 'bad.png', mimeType: 'image/png', bytes: 3 }] },
        ),
        { project: goodProject('Kept 2') },
      ],
    };
    const result = await importProjectsZip(crafted(manifest, { 'kept.png': encode('png'), 'bad.png': encode('bad') }));
    expect(result.skipped).toBe(bad.length);
    expect(result.ids).toHaveLength(2);
    const projects = useCanvasStore.getState().projects;
    expect(projects.map((p) => p.title)).toEqual(['Kept 2', 'Kept 1']);
    expect(projects[1]).toMatchObject({ backgroundMode: 'dots', viewport: { x: 1, y: 2, k: 1.5 }, createdAt: '2026-01-02T03:04:05.000Z' });
    expect(await storedKeys()).toEqual(['image:kept']);
  });

  it('still fails as a whole when the manifest itself is unusable', async () => {
    await expect(importProjectsZip(crafted({ projects: { a: 1 } }))).rejects.toThrow('projects is not a list');
    expect(useCanvasStore.getState().projects).toEqual([]);
  });
});

describe('the size limit counts what is written', () => {
  // 8 MiB of zeros deflate to a few KiB, so the archive's own size allows 64 MiB.
  const entry = new Uint8Array(8 * MIB);
  const manifestFor = (keys: number) => ({
    projects: [
      {
        project: goodProject('Many keys'),
        files: Array.from({ length: keys }, (_, i) => ({ storageKey: `image:k${i}`, path: 'one.bin', mimeType: 'image/png', bytes: entry.length })),
      },
    ],
  });

  it('refuses one entry named by nine keys (72 MiB) and stores nothing', async () => {
    await expect(importProjectsZip(crafted(manifestFor(9), { 'one.bin': entry }))).rejects.toThrow(/too large/);
    expect(await storedKeys()).toEqual([]);
    expect(useCanvasStore.getState().projects).toEqual([]);
  });

  it('stores one entry named by two keys under both, one write at a time', async () => {
    let writing = 0;
    let most = 0;
    const sets: string[] = [];
    const slow = (set: RestoreStores['setImageBlob']): RestoreStores['setImageBlob'] => async (key, blob) => {
      writing += 1;
      most = Math.max(most, writing);
      sets.push(key);
      await new Promise((r) => setTimeout(r, 20));
      try {
        return await set(key, blob);
      } finally {
        writing -= 1;
      }
    };
    const stores: RestoreStores = { ...pageRestoreStores, setImageBlob: slow(pageRestoreStores.setImageBlob) };
    const extra = { 'two.bin': new Uint8Array(1000).fill(7), 'three.bin': new Uint8Array(10).fill(9) };
    const manifest = manifestFor(2);
    manifest.projects[0].files.push(
      { storageKey: 'image:two', path: 'two.bin', mimeType: 'image/png', bytes: 1000 },
      { storageKey: 'image:three', path: 'three.bin', mimeType: 'image/png', bytes: 10 },
    );
    const result = await importProjectsZip(crafted(manifest, { 'one.bin': entry, ...extra }), undefined, stores);
    expect(most).toBe(1);
    expect(sets).toEqual(['image:k0', 'image:k1', 'image:two', 'image:three']);
    expect(result).toMatchObject({ skipped: 0 });
    expect((await ImageStore.getImageBlob('image:k1'))!.size).toBe(entry.length);
  });
});

describe('written archives as strict readers see them', { timeout: 60_000 }, () => {
  it('every local header holds the CRC-32 and both sizes, with no data descriptor; funzip and Python read it', async () => {
    await ImageStore.setImageBlob('image:pic', new Blob([new Uint8Array(5000).map((_, i) => i * 7)], { type: 'image/png' }));
    await MediaStore.setMediaBlob('video:clip', new Blob([new Uint8Array(3000).fill(3)], { type: 'video/mp4' }));
    const id = useCanvasStore.getState().createProject('Strict 严格');
    useCanvasStore.getState().updateProject(id, {
      nodes: [node('p', { metadata: { storageKey: 'image:pic' } }), node('v', { type: 'video', metadata: { storageKey: 'video:clip' } })] as CanvasProject['nodes'],
    });
    const zip = await buildProjectsZip([useCanvasStore.getState().openProject(id)!]);
    const headers = localHeaders(new Uint8Array(await zip.arrayBuffer()));
    // The media stand in the order their blobs were read.
    expect(headers.map((h) => h.name).sort()).toEqual(['projects.json', `projects/${id}/files/image_pic.png`, `projects/${id}/files/video_clip.mp4`]);
    expect(headers[0].name).toBe('projects.json');
    for (const h of headers) {
      expect(h.flags & 0x08, h.name).toBe(0);
      expect({ crc: h.crc, compressedSize: h.compressedSize, size: h.size }, h.name).toEqual(h.central);
      expect(h.size, h.name).toBeGreaterThan(0);
    }
    const first = await funzipFirst(zip);
    expect(first.stderr).not.toMatch(/crc|error/i);
    expect(first).toMatchObject({ status: 0, bytes: headers[0].size });
    expect((await pythonReport(zip)).testzip).toBeNull();
  });

  it('takes ZIP64 fields where sizes and offsets need them, read back by Python and by our reader', async () => {
    const entries = [
      { name: 'a.bin', data: new Uint8Array(300).fill(1) },
      { name: '名.txt', data: 'hello' },
      { name: 'c.bin', data: new Blob([new Uint8Array(200).fill(2)]) },
    ];
    const zip = await buildZip(entries, { zip64From: 100 });
    const report = await pythonReport(zip);
    expect(report.testzip).toBeNull();
    expect(report.entries.map((e) => e.name)).toEqual(['a.bin', '名.txt', 'c.bin']);
    const back = await readZip(zip);
    expect((await back.get('c.bin')!.arrayBuffer()).byteLength).toBe(200);
    expect(await back.get('名.txt')!.text()).toBe('hello');
  });

  it('reads a blob too large to hold twice, in slices, and writes the same archive', async () => {
    const big = new Uint8Array(ZIP_READ_BYTES + 999).map((_, i) => (i * 13) & 0xff);
    const entries = [{ name: 'big.bin', data: new Blob([big]) }];
    const mtime = new Date(2026, 0, 2, 3, 4, 6);
    const held = new Uint8Array(await (await buildZip(entries, { mtime })).arrayBuffer());
    const sliced = new Uint8Array(await (await buildZip(entries, { mtime, holdUpTo: 0 })).arrayBuffer());
    expect(Buffer.compare(sliced, held)).toBe(0);
    expect(localHeaders(sliced)[0]).toMatchObject({ flags: 0, size: big.length, compressedSize: big.length });
    expect((await pythonReport(new Blob([sliced]))).testzip).toBeNull();
  });
});
