// Archives against the real blob stores (fake IndexedDB) and independent zip tools.
import { createHash } from 'node:crypto';
import { zipSync } from 'fflate';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { MediaStore } from '../../canvas-model/media/mediaStore';
import type { CanvasNode, CanvasProject } from '../../canvas-model/types';
import { buildAssetsZip, importAssetsZip } from './assetArchive';
import { planNodeEntries } from './nodeArchive';
import { buildProjectsZip, importProjectsZip } from './projectArchive';
import { pageRestoreStores } from './restoreBlobs';
import { readZip } from './zipContainer';
import { buildZip, ZIP_READ_BYTES } from './zipWriter';
import { infoZipRepack, patchCentral, pythonMethods, pythonReport, pythonRewrite, unzipTest } from './zipTestTools';

const bytesOf = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 0xff);
const hash = async (blob: Blob) => createHash('sha256').update(new Uint8Array(await blob.arrayBuffer())).digest('hex');

async function storeSnapshot() {
  const db = await openEndlessBoardDb();
  const table = async (name: string) => {
    const out: Record<string, string> = {};
    for (const key of (await db.getAllKeys(name)) as string[]) out[key] = await hash((await db.get(name, key)) as Blob);
    return out;
  };
  return {
    projects: JSON.stringify(useCanvasStore.getState().projects),
    assets: JSON.stringify(useAssetStore.getState().assets),
    images: await table(endlessBoardStores.imageFiles),
    media: await table(endlessBoardStores.mediaFiles),
  };
}

const imageNode = (id: string, storageKey: string, title = id): CanvasNode => ({
  id,
  type: 'image',
  title,
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata: { content: 'blob:stale', storageKey },
});

function makeProject(title: string, nodes: CanvasNode[]): CanvasProject {
  const id = useCanvasStore.getState().createProject(title);
  useCanvasStore.getState().updateProject(id, { nodes, createdAt: '2026-01-02T03:04:05.000Z' });
  return useCanvasStore.getState().openProject(id)!;
}

beforeAll(async () => {
  await Promise.all([useCanvasStore.persistence.loaded, useAssetStore.persistence.loaded]);
});
beforeEach(async () => {
  const db = await openEndlessBoardDb();
  await Promise.all([db.clear('image_files'), db.clear('media_files')]);
  useCanvasStore.getState().replaceProjects([]);
  useAssetStore.getState().replaceAssets([]);
});

/** A project of two images sharing a key, one more image, a video, and a key whose blob is gone. */
async function sampleProject() {
  await ImageStore.setImageBlob('image:shared', new Blob([bytesOf(300, 1)], { type: 'image/png' }));
  await ImageStore.setImageBlob('image:other', new Blob([bytesOf(200, 2)], { type: 'image/jpeg' }));
  await MediaStore.setMediaBlob('video:clip', new Blob([bytesOf(500, 3)], { type: 'video/mp4' }));
  return makeProject('Trip 旅行', [
    imageNode('a', 'image:shared'),
    imageNode('b', 'image:shared'),
    imageNode('c', 'image:other'),
    { ...imageNode('v', 'video:clip'), type: 'video' },
    { ...imageNode('gone', 'audio:gone'), type: 'audio' },
  ]);
}

describe('project archives', () => {
  it('export then import: one file per stored key, new ids, same titles and creation times, media under their old keys', async () => {
    const project = await sampleProject();
    const zip = await buildProjectsZip([project]);
    const manifest = JSON.parse(await (await readZip(zip)).get('projects.json')!.text());
    const files = manifest.projects[0].files as Array<{ storageKey: string; path: string; mimeType: string; bytes: number }>;
    expect(files.map((f) => f.storageKey).sort()).toEqual(['image:other', 'image:shared', 'video:clip']);
    expect(files.find((f) => f.storageKey === 'image:other')).toEqual({
      storageKey: 'image:other',
      path: `projects/${project.id}/files/image_other.jpg`,
      mimeType: 'image/jpeg',
      bytes: 200,
    });
    const before = await storeSnapshot();

    const db = await openEndlessBoardDb();
    await Promise.all([db.clear('image_files'), db.clear('media_files')]);
    useCanvasStore.getState().replaceProjects([]);
    const { ids } = await importProjectsZip(zip);
    const { ids: again } = await importProjectsZip(zip);

    const projects = useCanvasStore.getState().projects;
    expect(projects).toHaveLength(2);
    expect(new Set([...ids, ...again, project.id]).size).toBe(3);
    for (const p of projects) expect(p).toMatchObject({ title: 'Trip 旅行', createdAt: project.createdAt, nodes: project.nodes });
    const after = await storeSnapshot();
    expect([after.images, after.media]).toEqual([before.images, before.media]);
  });

  it('never replaces a blob stored under a key the archive names', async () => {
    await ImageStore.setImageBlob('image:theirs', new Blob([bytesOf(64, 9)], { type: 'image/png' }));
    makeProject('Theirs', [imageNode('t', 'image:theirs')]);
    const original = await hash((await ImageStore.getImageBlob('image:theirs'))!);
    const hostile = await buildZip([
      {
        name: 'projects.json',
        data: JSON.stringify({ projects: [{ project: { title: 'Mine', nodes: [], connections: [] }, files: [{ storageKey: 'image:theirs', path: 'x.png', mimeType: 'image/png' }] }] }),
      },
      { name: 'x.png', data: bytesOf(64, 77) },
    ]);
    await importProjectsZip(hostile);
    expect(useCanvasStore.getState().projects.map((p) => p.title)).toEqual(['Mine', 'Theirs']);
    expect(await hash((await ImageStore.getImageBlob('image:theirs'))!)).toBe(original);
  });

  it('removes what it stored and adds no project when storing fails part way', async () => {
    const project = await sampleProject();
    const zip = await buildProjectsZip([project]);
    const db = await openEndlessBoardDb();
    await Promise.all([db.clear('image_files'), db.clear('media_files')]);
    useCanvasStore.getState().replaceProjects([]);
    const failing = { ...pageRestoreStores, setMediaBlob: () => Promise.reject(new Error('disk full')) };
    await expect(importProjectsZip(zip, undefined, failing)).rejects.toThrow('disk full');
    expect(await storeSnapshot()).toMatchObject({ projects: '[]', images: {}, media: {} });
  });

  it('keeps freshly restored blobs from a clean-up that runs before their project is added', async () => {
    await ImageStore.setImageBlob('image:restored', new Blob([bytesOf(10, 1)], { type: 'image/png' }));
    await MediaStore.setMediaBlob('audio:restored', new Blob([bytesOf(10, 2)], { type: 'audio/mpeg' }));
    await useAssetStore.getState().cleanupImages();
    const after = await storeSnapshot();
    expect([Object.keys(after.images), Object.keys(after.media)]).toEqual([['image:restored'], ['audio:restored']]);
  });
});

// Each outside tool takes a while to start on a busy machine.
describe('archives read by independent tools', { timeout: 60_000 }, () => {
  it('every archive we write passes Python zipfile and unzip -t: stored entries, UTF-8 flag only on non-ASCII names, field order kept', async () => {
    const project = await sampleProject();
    await ImageStore.setImageBlob('image:asset', new Blob([bytesOf(40, 5)], { type: 'image/webp' }));
    const asset: AssetItem = {
      id: 'as1',
      kind: 'image',
      title: '猫',
      coverUrl: '',
      tags: [],
      source: 'Canvas',
      data: { dataUrl: '', storageKey: 'image:asset', mimeType: 'image/webp' },
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: '2026-01-01T00:00:00.000Z',
    };
    const nodes = [imageNode('n1', 'image:shared', '猫咪'), imageNode('n2', 'image:other', 'Cat')];
    const archives: Array<[string, Blob, string | undefined]> = [
      ['projects', await buildProjectsZip([project]), 'projects.json'],
      ['assets', await buildAssetsZip([asset, { ...asset, id: 'as2', kind: 'text', data: { content: 'hi' } }]), 'assets.json'],
      ['elements', await buildZip(await planNodeEntries(nodes)), undefined],
    ];
    for (const [label, zip, manifest] of archives) {
      const report = await pythonReport(zip, manifest);
      expect(report.testzip, label).toBeNull();
      expect(report.entries.length, label).toBeGreaterThan(1);
      for (const e of report.entries) {
        expect(e.method, `${label} ${e.name}`).toBe(0);
        expect(e.utf8, `${label} ${e.name}`).toBe(!e.ascii);
      }
      expect(await unzipTest(zip), label).toMatch(/^No errors detected in compressed data of /);
      if (manifest) expect(report.bom, label).toBe(false);
    }
    const projectKeys = (await pythonReport(archives[0][1], 'projects.json')).manifestKeys!;
    expect(projectKeys[0]).toEqual(['app', 'version', 'exportedAt', 'projects']);
    expect(projectKeys[1]).toEqual(['project', 'files']);
    expect(projectKeys[2]).toEqual(['storageKey', 'path', 'mimeType', 'bytes']);
    expect((await pythonReport(archives[1][1], 'assets.json')).manifestKeys![0]).toEqual(['app', 'version', 'exportedAt', 'assets', 'files']);
    expect((await pythonReport(archives[2][1])).entries.map((e) => [e.name, e.utf8])).toEqual([
      ['猫咪.png', true],
      ['Cat.jpg', false],
    ]);
    const text = await (await readZip(archives[0][1])).get('projects.json')!.text();
    expect(text.split('\n')[1]).toBe('  "app": "endless-board",');
  });

  it('writes an entry larger than a read slice whole, read back byte for byte by Python zipfile', async () => {
    const big = bytesOf(ZIP_READ_BYTES * 2 + 12345, 9);
    const zip = await buildZip([{ name: 'big.bin', data: new Blob([big]) }, { name: '小.txt', data: 'hi' }]);
    const report = await pythonReport(zip);
    expect(report.testzip).toBeNull();
    expect(report.entries.map((e) => e.name)).toEqual(['big.bin', '小.txt']);
    const back = new Uint8Array(await (await readZip(zip)).get('big.bin')!.arrayBuffer());
    expect(back.byteLength).toBe(big.byteLength);
    expect(Buffer.compare(back, big)).toBe(0);
  });

  it.each([
    ['Python, deflated', (zip: Blob) => pythonRewrite(zip, 'deflated')],
    ['Python, forced ZIP64', (zip: Blob) => pythonRewrite(zip, 'zip64')],
    ['Info-ZIP zip -r', infoZipRepack],
  ])('imports an archive made by %s with the same media bytes', async (label, remake) => {
    const project = await sampleProject();
    const made = await remake(await buildProjectsZip([project]));
    const methods = await pythonMethods(made);
    // Info-ZIP stores its folder entries and whatever does not shrink; the media here do.
    if (label === 'Python, forced ZIP64') expect(new Set(methods)).toEqual(new Set([0]));
    else expect(methods.filter((m) => m === 8).length).toBeGreaterThanOrEqual(3);
    const before = await storeSnapshot();
    const db = await openEndlessBoardDb();
    await Promise.all([db.clear('image_files'), db.clear('media_files')]);
    await importProjectsZip(made);
    const after = await storeSnapshot();
    expect([after.images, after.media]).toEqual([before.images, before.media]);
    expect(useCanvasStore.getState().projects[0].title).toBe('Trip 旅行');
  });

  it('names a bzip2 entry by its method', async () => {
    const zip = await pythonRewrite(await buildZip([{ name: 'projects.json', data: '{"projects":[]}' }]), 'bzip2');
    await expect(importProjectsZip(zip)).rejects.toThrow('unknown compression type 12');
    await expect(readZip(zip)).rejects.toThrow('unknown compression type 12');
  });
});

describe('hostile archives leave every store as it was', { timeout: 30_000 }, () => {
  const rows: Array<[string, RegExp, () => Promise<Blob>]> = [
    ['not a zip', /invalid zip data/, async () => new Blob(['just some text'])],
    ['truncated', /invalid zip data/, async () => {
      const zip = await buildProjectsZip([useCanvasStore.getState().projects[0]]);
      return zip.slice(0, Math.floor(zip.size / 2));
    }],
    ['no manifest', /missing projects.json/, () => buildZip([{ name: 'readme.txt', data: 'hello' }])],
    ['a manifest that is not JSON', /not JSON/, () => buildZip([{ name: 'projects.json', data: '{"projects": [' }])],
    ['projects not a list', /projects is not a list/, () => buildZip([{ name: 'projects.json', data: '{"projects": {"a": 1}}' }])],
    ['a declared-size bomb', /too large/, async () => {
      const zip = await buildProjectsZip([useCanvasStore.getState().projects[0]]);
      const path = JSON.parse(await (await readZip(zip)).get('projects.json')!.text()).projects[0].files[0].path as string;
      return patchCentral(zip, path, 24, () => 0xfff00000);
    }],
    ['an entry that inflates past its declared size', /declared size/, async () => {
      const zip = await pythonRewrite(await buildProjectsZip([useCanvasStore.getState().projects[0]]), 'deflated');
      const path = JSON.parse(await (await readZip(zip)).get('projects.json')!.text()).projects[0].files[0].path as string;
      return patchCentral(zip, path, 24, (size) => size - 7);
    }],
    ['a damaged CRC', /CRC-32/, async () => {
      const zip = await buildProjectsZip([useCanvasStore.getState().projects[0]]);
      const path = JSON.parse(await (await readZip(zip)).get('projects.json')!.text()).projects[0].files[0].path as string;
      return patchCentral(zip, path, 16, (crc) => crc ^ 1);
    }],
  ];

  it.each(rows)('%s', async (_label, refusal, make) => {
    const project = await sampleProject();
    const db = await openEndlessBoardDb();
    const hostile = await make();
    // The archive's media are gone from the store, so a wrongly accepted import would show.
    await Promise.all([db.clear('image_files'), db.clear('media_files')]);
    useCanvasStore.getState().replaceProjects([project]);
    const before = await storeSnapshot();
    await expect(importProjectsZip(hostile)).rejects.toThrow(refusal);
    expect(await storeSnapshot()).toEqual(before);
  });

  it('refuses a bomb before inflating: the declared sizes pass the limit for the archive', async () => {
    // 80 MiB of zeros deflate to about 80 KiB: past 64 MiB and past 200 times the archive.
    const big = zipSync({ 'projects.json': new TextEncoder().encode('{"projects":[]}'), 'z.bin': new Uint8Array(80 * 1024 ** 2) }, { level: 9 });
    const blob = new Blob([big]);
    await expect(readZip(blob)).rejects.toThrow(/too large/);
    await expect(importProjectsZip(blob)).resolves.toEqual({ ids: [], skipped: 0 });
  });
});

describe('asset archives', () => {
  it('export then import restores the media and points the assets at them', async () => {
    await ImageStore.setImageBlob('image:pic', new Blob([bytesOf(30, 4)], { type: 'image/png' }));
    await MediaStore.setMediaBlob('video:mov', new Blob([bytesOf(50, 6)], { type: 'video/webm' }));
    const base = { coverUrl: 'blob:dead', tags: [], source: 'Canvas', createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z' };
    const assets: AssetItem[] = [
      { ...base, id: '1', kind: 'image', title: 'Pic', data: { dataUrl: 'blob:dead', storageKey: 'image:pic' } },
      { ...base, id: '2', kind: 'video', title: 'Mov', data: { url: 'blob:dead', storageKey: 'video:mov' } },
      { ...base, id: '3', kind: 'text', title: 'Note', coverUrl: '', data: { content: 'hello' } },
    ];
    const zip = await buildAssetsZip(assets);
    const manifest = JSON.parse(await (await readZip(zip)).get('assets.json')!.text());
    expect(manifest.files.map((f: { path: string }) => f.path).sort()).toEqual(['files/image_pic.png', 'files/video_mov.webm']);
    const before = await storeSnapshot();
    const db = await openEndlessBoardDb();
    await Promise.all([db.clear('image_files'), db.clear('media_files')]);
    const back = await importAssetsZip(zip);
    expect(back.map((a) => a.title)).toEqual(['Pic', 'Mov', 'Note']);
    const pic = back[0].data as { dataUrl: string };
    expect(pic.dataUrl).toMatch(/^blob:/);
    expect(back[0].coverUrl).toBe(pic.dataUrl);
    expect((back[1].data as { url: string }).url).toMatch(/^blob:/);
    expect(back[2]).toEqual(assets[2]);
    const after = await storeSnapshot();
    expect([after.images, after.media]).toEqual([before.images, before.media]);
    await expect(importAssetsZip(await buildZip([{ name: 'x', data: 'y' }]))).rejects.toThrow('missing assets.json');
  });
});
