// My Assets' archive actions, apart from the page so they can be tried against real stores.
import type { AssetItem, NewAsset } from '../../canvas-model/assetStore';
import { exportAssetsZip, importAssetsZip } from '../archives/assetArchive';
import type { SavedFile } from '../archives/downloads';
import { isShownAsset } from './assetPageRules';

/** Every asset of the page's kinds, whatever the filter hides; none → nothing to export. */
export function assetsToExport(assets: readonly AssetItem[]): AssetItem[] | null {
  const shown = assets.filter(isShownAsset);
  return shown.length > 0 ? shown : null;
}

export function exportAllAssets(assets: readonly AssetItem[], fileName: string, save = exportAssetsZip): Promise<SavedFile> | null {
  const list = assetsToExport(assets);
  return list ? save(list, fileName) : null;
}

/** Adds each archived asset as a new one, in archive order, so the archive's last ends first; says how many. */
export async function importAssetArchive(file: Blob, addAsset: (asset: NewAsset) => string, read = importAssetsZip): Promise<number> {
  const assets = await read(file);
  for (const { id: _id, createdAt: _c, updatedAt: _u, ...rest } of assets) addAsset(rest);
  return assets.length;
}
