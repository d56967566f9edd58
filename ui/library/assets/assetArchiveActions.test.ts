// Archive and clean-up behaviour of My Assets against the page's real stores.
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { freshUploadGraceMs } from '../../canvas-model/media/blobTable';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { setImageProbe } from '../../canvas-model/media/probes';
import { pngBlob, signatureProbe } from '../../canvas-model/media/testProbes';
import { buildAssetsZip } from '../archives/assetArchive';
import { holdEditorImage } from './assetEditorHold';
import { assetsToExport, exportAllAssets, importAssetArchive } from './assetArchiveActions';
import { shownAssets } from './assetPageRules';

const imageKeys = async () => (await (await openEndlessBoardDb()).getAllKeys(endlessBoardStores.imageFiles)).map(String).sort();
const text = (title: string) => ({ kind: 'text' as const, title, coverUrl: '', tags: [], source: 'Prompt', data: { content: title } });

beforeAll(async () => {
  await Promise.all([useCanvasStore.persistence.loaded, useAssetStore.persistence.loaded]);
});
beforeEach(async () => {
  vi.useRealTimers();
  setImageProbe(signatureProbe());
  useAssetStore.getState().replaceAssets([]);
  await (await openEndlessBoardDb()).clear(endlessBoardStores.imageFiles);
});

describe('My Assets archives', () => {
  it('importing an archive twice doubles its assets, media at once, the last archived first', async () => {
    const stored = await ImageStore.uploadImage(pngBlob());
    const { addAsset } = useAssetStore.getState();
    addAsset({ kind: 'image', title: 'first', coverUrl: stored.url, tags: [], source: 'Canvas', data: { dataUrl: stored.url, storageKey: stored.storageKey, width: 1, height: 1, bytes: stored.bytes, mimeType: 'image/png' } });
    addAsset(text('second'));
    const archive = await buildAssetsZip(useAssetStore.getState().assets);
    useAssetStore.getState().replaceAssets([]);
    await (await openEndlessBoardDb()).clear(endlessBoardStores.imageFiles);

    expect(await importAssetArchive(archive, addAsset)).toBe(2);
    expect(await importAssetArchive(archive, addAsset)).toBe(2);
    const assets = useAssetStore.getState().assets;
    expect(assets.map((a) => a.title)).toEqual(['first', 'second', 'first', 'second']);
    expect(new Set(assets.map((a) => a.id)).size).toBe(4);
    for (const image of assets.filter((a) => a.kind === 'image')) {
      const url = (image.data as { dataUrl: string }).dataUrl;
      expect(url).toMatch(/^blob:/);
      expect(image.coverUrl).toBe(url);
      expect((await fetch(url)).ok).toBe(true);
    }
  });

  it('exports every asset while the filter hides them all, and nothing when none is of the three kinds', async () => {
    const { addAsset } = useAssetStore.getState();
    addAsset(text('one'));
    addAsset(text('two'));
    addAsset({ ...text('odd'), kind: 'audio' as AssetItem['kind'] });
    const assets = useAssetStore.getState().assets;
    expect(shownAssets(assets, 'video', '')).toEqual([]);
    const save = vi.fn(async (list: readonly AssetItem[], name: string) => ({ name, folder: null, list }));
    await exportAllAssets(assets, 'my-assets.zip', save);
    expect(save.mock.calls[0][0].map((a) => a.title)).toEqual(['two', 'one']);
    expect(assetsToExport(assets.filter((a) => a.title === 'odd'))).toBeNull();
    expect(exportAllAssets([], 'x.zip', save)).toBeNull();
  });
});

describe("the editor's chosen image", () => {
  it('outlives a sweep after its grace period while the editor holds it; after a cancel the next sweep takes it', async () => {
    const chosen = await ImageStore.uploadImage(pngBlob());
    const other = await ImageStore.uploadImage(pngBlob());
    holdEditorImage(chosen);
    const id = useAssetStore.getState().addAsset({ kind: 'image', title: 'other', coverUrl: '', tags: [], source: 'Canvas', data: { dataUrl: other.url, storageKey: other.storageKey } });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + freshUploadGraceMs + 1000);
    useAssetStore.getState().removeAsset(id);
    await vi.waitFor(async () => expect(await imageKeys()).toEqual([chosen.storageKey]));
    holdEditorImage(null);
    await useAssetStore.getState().cleanupImages();
    expect(await imageKeys()).toEqual([]);
  });
});
