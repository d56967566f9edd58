// Asset archives: "assets.json" and the media of the image and video assets.
import { relinkAssetUrls, type AssetItem } from '../../canvas-model/assetStore';
import { saveZipToDownloads, type SavedFile } from './downloads';
import { assetFileExtension, sanitizeZipName } from './names';
import { assetExport, assetManifestName, checkAssetManifest, exportedFile, manifestText, parseManifest, type ExportedFile } from './records';
import { restoreListedFiles, type RestoreStores } from './restoreBlobs';
import { pageBlobReader, type ArchiveBlobReader } from './projectArchive';
import { blobBytes, openZip } from './zipContainer';
import { buildZip, type ZipEntry } from './zipWriter';

async function assetsZipEntries(assets: readonly AssetItem[], reader: ArchiveBlobReader = pageBlobReader): Promise<ZipEntry[]> {
  const files: ExportedFile[] = [];
  const media: ZipEntry[] = [];
  await Promise.all(
    assets.map(async (asset) => {
      if (asset.kind !== 'image' && asset.kind !== 'video') return;
      const data = (asset.data ?? {}) as Record<string, unknown>;
      const key = typeof data.storageKey === 'string' && data.storageKey ? data.storageKey : undefined;
      if (!key) return;
      const blob = await (asset.kind === 'image' ? reader.getImageBlob(key) : reader.getMediaBlob(key));
      if (!blob) return;
      const mimeType = blob.type || (typeof data.mimeType === 'string' ? data.mimeType : '');
      const path = `files/${sanitizeZipName(key)}.${assetFileExtension(mimeType, asset.kind)}`;
      files.push(exportedFile(key, path, mimeType, blob.size));
      media.push({ name: path, data: blob });
    }),
  );
  return [{ name: assetManifestName, data: manifestText(assetExport([...assets], files)) }, ...media];
}

export async function buildAssetsZip(assets: readonly AssetItem[], reader: ArchiveBlobReader = pageBlobReader): Promise<Blob> {
  return buildZip(await assetsZipEntries(assets, reader));
}

export async function exportAssetsZip(assets: readonly AssetItem[], fileName: string): Promise<SavedFile> {
  return saveZipToDownloads(await assetsZipEntries(assets), fileName);
}

/** Restores the archive's media (never over a stored blob) and returns its assets, pointed at them. */
export async function importAssetsZip(file: Blob, stores?: RestoreStores): Promise<AssetItem[]> {
  const zip = openZip(await blobBytes(file));
  if (!zip.has(assetManifestName)) throw new Error('missing assets.json');
  zip.checkSizes([assetManifestName]);
  const manifest = checkAssetManifest(parseManifest(zip.read(assetManifestName)));
  const undo = await restoreListedFiles(zip, manifest.files, stores);
  try {
    return await Promise.all(manifest.assets.map((asset) => relinkAssetUrls(asset)));
  } catch (error) {
    await undo().catch(() => undefined);
    throw error;
  }
}
