// My Assets' rules: which assets show, their search text and summary, paging, download names
// and the record the editor saves.
import type { AssetItem, AssetMetadata, ImageAssetData, NewAsset, TextAssetData, VideoAssetData } from '../../canvas-model/assetStore';
import { formatBytes } from '../../canvas-model/format';

export const assetKindFilters = ['all', 'text', 'image', 'video'] as const;
export type AssetKindFilter = (typeof assetKindFilters)[number];
export const assetPageSizes = [10, 20, 50, 100] as const;

const shownKinds = new Set(['text', 'image', 'video']);
/** Other kinds stay in the store untouched; the page leaves them out. */
export const isShownAsset = (asset: AssetItem) => shownKinds.has(asset.kind);

/** Title, source, note, tags and the content (text) or the type (media), lower-cased. */
export function assetSearchText(asset: AssetItem): string {
  const data = (asset.data ?? {}) as Record<string, unknown>;
  const body = asset.kind === 'text' ? data.content : data.mimeType;
  return [asset.title, asset.source ?? '', asset.note ?? '', (asset.tags ?? []).join(' '), typeof body === 'string' ? body : ''].join(' ').toLowerCase();
}

// An asset is an immutable record: a change makes a new one, so its text is worked out once.
const searchTexts = new WeakMap<AssetItem, string>();
function searchTextOf(asset: AssetItem): string {
  let text = searchTexts.get(asset);
  if (text === undefined) {
    text = assetSearchText(asset);
    searchTexts.set(asset, text);
  }
  return text;
}

export function shownAssets(assets: readonly AssetItem[], kind: AssetKindFilter, search: string): AssetItem[] {
  const needle = search.trim().toLowerCase();
  return assets.filter((a) => isShownAsset(a) && (kind === 'all' || a.kind === kind) && (!needle || searchTextOf(a).includes(needle)));
}

export function assetSummary(asset: AssetItem): string {
  const data = (asset.data ?? {}) as Record<string, unknown>;
  if (asset.kind === 'text') return String(data.content ?? '');
  return `${mediaSize(asset)} · ${formatBytes(Number(data.bytes ?? 0))} · ${String(data.mimeType ?? '')}`;
}

/** "<width>x<height>" of a medium. */
export function mediaSize(asset: Pick<AssetItem, 'data'>): string {
  const data = (asset.data ?? {}) as Record<string, unknown>;
  return `${Number(data.width ?? 0)}x${Number(data.height ?? 0)}`;
}

export interface AssetPaging {
  page: number;
  pageSize: number;
}
export type PagingEvent = { type: 'filter' } | { type: 'page'; page: number } | { type: 'size'; pageSize: number } | { type: 'count'; count: number };

export const lastPage = (count: number, pageSize: number) => Math.max(1, Math.ceil(count / pageSize));

/** The paging after an event; `count` is the number of shown assets the event leaves. */
export function pagingAfter(state: AssetPaging, event: PagingEvent, count: number): AssetPaging {
  const next =
    event.type === 'filter' ? { ...state, page: 1 } : event.type === 'page' ? { ...state, page: Math.max(1, event.page) } : event.type === 'size' ? { ...state, pageSize: event.pageSize } : state;
  const last = lastPage(event.type === 'count' ? event.count : count, next.pageSize);
  return next.page > last ? { ...next, page: last } : next;
}

export const pageOf = <T>(items: readonly T[], { page, pageSize }: AssetPaging) => items.slice((page - 1) * pageSize, page * pageSize);

/** The file name a download of the asset gets: mp4 for videos, else the type's subtype, else png. */
export function assetDownloadName(asset: AssetItem): string {
  const mimeType = String(((asset.data ?? {}) as Record<string, unknown>).mimeType ?? '');
  const subtype = mimeType.includes('/') ? mimeType.slice(mimeType.indexOf('/') + 1) : '';
  const extension = asset.kind === 'video' ? 'mp4' : subtype || 'png';
  return `${asset.title || 'asset'}.${extension}`;
}

export const splitTags = (values: readonly string[]) =>
  values
    .flatMap((value) => value.split(/[,，]/))
    .map((tag) => tag.trim())
    .filter(Boolean);

/** The chosen image of the editor: what the image store handed back, as the record keeps it. */
export type ChosenImage = Required<Pick<ImageAssetData, 'dataUrl' | 'width' | 'height' | 'bytes' | 'mimeType'>> & { storageKey?: string };

export interface AssetForm {
  kind: 'text' | 'image';
  title: string;
  coverUrl?: string;
  tags?: string[];
  source?: string;
  note?: string;
  content?: string;
}

export type SavedRecord = { ok: true; record: NewAsset } | { ok: false; error: 'assets.selectImage' };

export function assetRecordOf(form: AssetForm, edited: AssetItem | null, chosen: ChosenImage | null): SavedRecord {
  if (form.kind === 'image' && !chosen) return { ok: false, error: 'assets.selectImage' };
  const cover = (form.coverUrl ?? '').trim();
  const base = {
    title: form.title.trim(),
    coverUrl: cover || (form.kind === 'image' && chosen ? chosen.dataUrl : ''),
    tags: splitTags(form.tags ?? []),
    source: (form.source ?? '').trim(),
    note: (form.note ?? '').trim(),
    metadata: edited?.metadata ?? ({ source: 'manual' } as unknown as AssetMetadata),
  };
  if (form.kind === 'text') return { ok: true, record: { ...base, kind: 'text', data: { content: (form.content ?? '').trim() } satisfies TextAssetData } };
  return { ok: true, record: { ...base, kind: 'image', data: { ...chosen! } } };
}

/** The editor's fields for an asset, or for a new one. */
export function formOf(asset: AssetItem | null, manualSource: string): AssetForm {
  if (!asset) return { kind: 'text', title: '', coverUrl: '', tags: [], source: manualSource, note: '', content: '' };
  return {
    kind: asset.kind === 'image' ? 'image' : 'text',
    title: asset.title,
    coverUrl: asset.coverUrl,
    tags: [...(asset.tags ?? [])],
    source: asset.source ?? '',
    note: asset.note ?? '',
    content: asset.kind === 'text' ? String((asset.data as TextAssetData).content ?? '') : '',
  };
}

export const chosenImageOf = (asset: AssetItem | null): ChosenImage | null => {
  if (!asset || asset.kind !== 'image') return null;
  const d = asset.data as ImageAssetData;
  return { dataUrl: d.dataUrl ?? '', storageKey: d.storageKey, width: d.width ?? 0, height: d.height ?? 0, bytes: d.bytes ?? 0, mimeType: d.mimeType ?? '' };
};

export const coverOf = (asset: AssetItem) => asset.coverUrl || (asset.kind === 'image' ? String((asset.data as ImageAssetData).dataUrl ?? '') : '');
export const videoUrlOf = (asset: AssetItem) => String((asset.data as VideoAssetData).url ?? '');

/** A chosen image file fills an empty cover field with its address and an empty title with its name. */
export function fieldsAfterChoosing(fields: Pick<AssetForm, 'title' | 'coverUrl'>, fileName: string, url: string): Pick<AssetForm, 'title' | 'coverUrl'> {
  return { title: fields.title?.trim() ? fields.title : fileName, coverUrl: fields.coverUrl?.trim() ? fields.coverUrl : url };
}
