// The local side of a sync test: the page's real stores, filled with a small profile, emptied
// to play a second installation, and read back whole for comparison.
import { useAssetStore, type AssetItem } from '../../ui/canvas-model/assetStore';
import { useCanvasStore } from '../../ui/canvas-model/canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../../ui/canvas-model/db/endlessBoardDb';
import { imageLogStore, videoLogStore } from '../../ui/canvas-model/db/generationLogStore';
import { getImageBlob, setImageBlob } from '../../ui/canvas-model/media/imageStore';
import { getMediaBlob, setMediaBlob } from '../../ui/canvas-model/media/mediaStore';
import type { CanvasProject } from '../../ui/canvas-model/types';

/** Bytes that a text decoding on the way would change. */
export function sampleBytes(size: number, seed = 1): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 7 + seed * 13 + (i >> 8)) & 0xff;
  return bytes;
}

export const project = (id: string, updatedAt: string, nodes: unknown[] = [], title = id): CanvasProject =>
  ({
    id,
    title,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt,
    nodes,
    connections: [],
    chatSessions: [],
    activeChatId: null,
    backgroundMode: 'lines',
    showImageInfo: false,
    viewport: { x: 0, y: 0, k: 1 },
  }) as unknown as CanvasProject;

export const imageAsset = (id: string, storageKey: string, updatedAt = '2026-02-01T00:00:00.000Z'): AssetItem => ({
  id,
  kind: 'image',
  title: id,
  coverUrl: '',
  tags: [],
  source: 'Canvas',
  data: { dataUrl: '', storageKey, width: 2, height: 2, bytes: 1, mimeType: 'image/png' },
  createdAt: updatedAt,
  updatedAt,
});

export const log = (id: string, createdAt: number, extra: Record<string, unknown> = {}) => ({
  id,
  createdAt,
  prompt: `prompt ${id}`,
  status: 'success',
  config: { model: 'm' },
  ...extra,
});

/** The media of the standard profile: key, type, size. */
export const profileMedia = [
  { key: 'image:p1', type: 'image/png', size: 3000 },
  { key: 'video:p1', type: 'video/mp4', size: 70_000 },
  { key: 'image:a1', type: 'image/webp', size: 1500 },
  { key: 'image:log1', type: 'image/jpeg', size: 2100 },
  { key: 'video:log1', type: 'video/webm', size: 9000 },
  { key: 'audio-reference:r1', type: 'audio/mpeg', size: 4000 },
] as const;

export async function putBlob(key: string, bytes: Uint8Array<ArrayBuffer>, type: string): Promise<void> {
  const blob = new Blob([bytes], { type });
  if (key.startsWith('image:')) await setImageBlob(key, blob);
  else await setMediaBlob(key, blob);
}

export const getBlob = (key: string) => (key.startsWith('image:') ? getImageBlob(key) : getMediaBlob(key));

/** A profile with two projects (one referring to media outside `storageKey`), an asset and both logs. */
export async function seedProfile(): Promise<void> {
  for (const [n, m] of profileMedia.entries()) await putBlob(m.key, sampleBytes(m.size, n), m.type);
  useCanvasStore.getState().replaceProjects([
    project('p1', '2026-03-02T00:00:00.000Z', [
      { id: 'n1', type: 'image', data: { storageKey: 'image:p1', content: 'blob:velmora://stale' } },
      { id: 'n2', type: 'video', data: { content: 'video:p1', references: ['audio-reference:r1'] } },
    ]),
    project('p2', '2026-03-01T00:00:00.000Z'),
  ]);
  useAssetStore.getState().replaceAssets([imageAsset('a1', 'image:a1')]);
  await imageLogStore.replaceAll([log('il1', 1_700_000_000_000, { images: [{ storageKey: 'image:log1', url: '' }] })] as never);
  await videoLogStore.replaceAll([log('vl1', 1_700_000_000_500, { status: 'pending', result: { storageKey: 'video:log1' } })] as never);
}

/** Everything the profile holds here, blobs as bytes. */
export async function readLocal() {
  const blobs: Record<string, { type: string; bytes: number[] }> = {};
  const db = await openEndlessBoardDb();
  for (const store of [endlessBoardStores.imageFiles, endlessBoardStores.mediaFiles]) {
    for (const key of await db.getAllKeys(store)) {
      const blob = (await db.get(store, key)) as Blob;
      blobs[String(key)] = { type: blob.type, bytes: [...new Uint8Array(await blob.arrayBuffer())] };
    }
  }
  return {
    projects: structuredClone(useCanvasStore.getState().projects),
    assets: structuredClone(useAssetStore.getState().assets),
    imageLogs: await imageLogStore.getAll(),
    videoLogs: await videoLogStore.getAll(),
    blobs,
  };
}

/** A second installation: nothing local at all. */
export async function emptyProfile(): Promise<void> {
  useCanvasStore.getState().replaceProjects([]);
  useAssetStore.getState().replaceAssets([]);
  const db = await openEndlessBoardDb();
  for (const store of [endlessBoardStores.imageFiles, endlessBoardStores.mediaFiles, endlessBoardStores.imageGenerationLogs, endlessBoardStores.videoGenerationLogs]) {
    await db.clear(store);
  }
}
