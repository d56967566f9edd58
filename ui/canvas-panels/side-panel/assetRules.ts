// The assets tab's rules: its tag row, filtering, grouping by kind, and adding local files one
// after the other.
import type { AssetItem, AssetKind, NewAsset } from '../../canvas-model/assetStore';
import type { StoredMedia } from '../../canvas-model/types';
import { assetTitleTagText } from '../../library/pickers/assetPickerRules';

export const assetGroupKinds: readonly AssetKind[] = ['image', 'video', 'text'];
export const assetTagLimit = 20;

/** Distinct tags in asset order, at most the first 20. */
export function assetTags(assets: readonly AssetItem[]): string[] {
  const seen = new Set<string>();
  for (const asset of assets) {
    for (const tag of asset.tags ?? []) {
      if (seen.size >= assetTagLimit) return [...seen];
      seen.add(tag);
    }
  }
  return [...seen];
}

/** The tag choice in force: one whose last asset has gone falls back to "all". */
export const effectiveAssetTag = (tags: readonly string[], chosen: string) => (tags.includes(chosen) ? chosen : 'all');

export function filterAssets(assets: readonly AssetItem[], tag: string, search: string): AssetItem[] {
  const needle = search.trim().toLowerCase();
  return assets.filter((a) => (tag === 'all' || (a.tags ?? []).includes(tag)) && (!needle || assetTitleTagText(a).includes(needle)));
}

/** Groups in the order image, video, text; empty ones left out. */
export function groupAssets(assets: readonly AssetItem[]): Array<{ kind: AssetKind; assets: AssetItem[] }> {
  return assetGroupKinds.map((kind) => ({ kind, assets: assets.filter((a) => a.kind === kind) })).filter((g) => g.assets.length > 0);
}

export interface AddFilesDeps {
  uploadImage(file: File): Promise<StoredMedia>;
  uploadVideo(file: File): Promise<StoredMedia>;
  addAsset(asset: NewAsset): string;
  /** The fallback titles, by kind. */
  title(kind: 'image' | 'video'): string;
}

export type AddFilesOutcome = { added: number; error?: unknown };

const mediaKind = (file: File): 'image' | 'video' | null => (file.type.startsWith('image/') ? 'image' : file.type.startsWith('video/') ? 'video' : null);

/** Stores and adds the image and video files in turn; other files are passed over; an error stops the loop. */
export async function addAssetFiles(files: readonly File[], deps: AddFilesDeps): Promise<AddFilesOutcome> {
  let added = 0;
  for (const file of files) {
    const kind = mediaKind(file);
    if (!kind) continue;
    try {
      if (kind === 'image') {
        const stored = await deps.uploadImage(file);
        deps.addAsset({
          kind: 'image',
          title: file.name || deps.title('image'),
          coverUrl: stored.url,
          tags: [],
          source: '',
          data: { dataUrl: stored.url, storageKey: stored.storageKey, width: stored.width, height: stored.height, bytes: stored.bytes, mimeType: stored.mimeType },
        });
      } else {
        const stored = await deps.uploadVideo(file);
        deps.addAsset({
          kind: 'video',
          title: file.name || deps.title('video'),
          coverUrl: '',
          tags: [],
          source: '',
          data: { url: stored.url, storageKey: stored.storageKey, width: stored.width ?? 0, height: stored.height ?? 0, bytes: stored.bytes, mimeType: stored.mimeType },
        });
      }
    } catch (error) {
      return { added, error };
    }
    added += 1;
  }
  return { added };
}
