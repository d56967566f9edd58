// The asset picker's list: kinds, search and pages.
import type { AssetItem } from '../../canvas-model/assetStore';

export const assetPickerPageSize = 8;
export const assetPickerKinds = ['all', 'text', 'image', 'video'] as const;
export type AssetPickerKind = (typeof assetPickerKinds)[number];

const pickable = new Set(['text', 'image', 'video']);

/** The text an asset search looks in: the title and the tags, lower-cased. */
export const assetTitleTagText = (asset: AssetItem) => [asset.title, ...(asset.tags ?? [])].join(' ').toLowerCase();

export function pickerAssets(assets: readonly AssetItem[], kind: AssetPickerKind, search: string): AssetItem[] {
  const needle = search.trim().toLowerCase();
  return assets.filter(
    (a) => pickable.has(a.kind) && (kind === 'all' || a.kind === kind) && (!needle || assetTitleTagText(a).includes(needle)),
  );
}

/** The page to show: a page past the end becomes the last one, and there is always page 1. */
export function clampPickerPage(page: number, count: number): number {
  const last = Math.max(1, Math.ceil(count / assetPickerPageSize));
  return Math.min(Math.max(1, page), last);
}

export const pickerPage = (assets: readonly AssetItem[], page: number) => assets.slice((page - 1) * assetPickerPageSize, page * assetPickerPageSize);

/** The picture a card shows: the cover, else an image's data URL. */
export function pickerCover(asset: AssetItem): string {
  if (asset.coverUrl) return asset.coverUrl;
  if (asset.kind === 'image') return String((asset.data as { dataUrl?: unknown }).dataUrl ?? '');
  return '';
}
