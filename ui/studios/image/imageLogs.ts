// Image Studio's generation log: built once when a run or retry ends, stored without object
// URLs, repaired on load. Loading re-links nothing: cards and previews hold their URLs.
import { t } from '../../app/i18n';
import { imageLogStore, type StoredLogRecord } from '../../canvas-model/db/generationLogStore';
import type { ImageGenerationLog, ImageLogConfig, StudioImageResult, StudioReference } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { resolveImageUrl } from '../../canvas-model/media/imageStore';
import { isRecord, logTime, logTitle, newestFirst, numberOf, textOf } from '../frame/logText';

export interface ImageLogInput {
  prompt: string;
  model: string;
  config: ImageLogConfig;
  references: StudioReference[];
  durationMs: number;
  successCount: number;
  failCount: number;
  status: 'success' | 'failed';
  images: StudioImageResult[];
}

export function buildImageLog(input: ImageLogInput, now = Date.now()): ImageGenerationLog {
  const count = Number(input.config.count);
  return {
    id: randomId(),
    createdAt: now,
    title: logTitle(input.prompt),
    prompt: input.prompt,
    time: logTime(now),
    model: input.model,
    config: { ...input.config },
    references: input.references,
    durationMs: input.durationMs,
    successCount: input.successCount,
    failCount: input.failCount,
    imageCount: Number.isFinite(count) && count > 0 ? count : input.successCount,
    size: input.config.size,
    quality: input.config.quality,
    status: input.status,
    images: input.images,
    thumbnails: input.images.map((i) => i.dataUrl).filter(Boolean),
  };
}

const blankLinked = <T extends { storageKey?: string }>(item: T, field: 'dataUrl'): T => (item.storageKey ? { ...item, [field]: '' } : item);

/** The stored form: no object URL where a storage key exists, thumbnails empty. */
export function stripImageLogData(log: ImageGenerationLog): ImageGenerationLog {
  return {
    ...log,
    references: log.references.map((r) => blankLinked(r, 'dataUrl')),
    images: log.images.map((i) => blankLinked(i, 'dataUrl')),
    thumbnails: [],
  };
}

export function imageLogConfig(record: StoredLogRecord): ImageLogConfig {
  const config = isRecord(record.config) ? record.config : {};
  const countOf = (value: unknown) => (numberOf(value) !== undefined ? String(value) : '');
  return {
    model: textOf(config.model) || textOf(record.model),
    imageModel: textOf(config.imageModel) || textOf(record.model),
    quality: textOf(config.quality) || textOf(record.quality),
    size: textOf(config.size) || textOf(record.size),
    count: textOf(config.count) || countOf(record.imageCount) || countOf(record.successCount) || '1',
  };
}

const listOf = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);

/**
 * A record of any age or origin as a log, with its fallbacks; its URLs as stored (empty where
 * a key exists). `relinkImageLog` gives them fresh URLs.
 */
export function repairImageLog(record: StoredLogRecord, now = Date.now()): ImageGenerationLog {
  const config = imageLogConfig(record);
  const successStored = numberOf(record.successCount);
  const imageStored = numberOf(record.imageCount);
  const createdAt = numberOf(record.createdAt) || now;
  const images = listOf(record.images) as unknown as StudioImageResult[];
  return {
    id: textOf(record.id) || randomId(),
    createdAt,
    title: textOf(record.title) || textOf(record.model) || t('workbench.untitled'),
    prompt: textOf(record.prompt) || textOf(record.title),
    time: textOf(record.time) || logTime(now),
    model: textOf(record.model) || config.imageModel,
    config,
    references: listOf(record.references) as unknown as StudioReference[],
    durationMs: numberOf(record.durationMs) ?? 0,
    successCount: successStored ?? imageStored ?? 0,
    failCount: numberOf(record.failCount) ?? 0,
    imageCount: imageStored ?? successStored ?? 0,
    size: textOf(record.size) || config.size,
    quality: textOf(record.quality) || config.quality,
    status: record.status === 'failed' ? 'failed' : 'success',
    images,
    thumbnails: images.map((i) => textOf(i.dataUrl)).filter(Boolean),
  };
}

export type ResolveUrl = (storageKey: string | undefined, fallback?: string) => Promise<string>;

/** The log with every reference and image re-linked from its key. */
export async function relinkImageLog(log: ImageGenerationLog, resolve: ResolveUrl = resolveImageUrl): Promise<ImageGenerationLog> {
  const relink = <T extends { storageKey?: string; dataUrl: string }>(item: T) =>
    resolve(item.storageKey, textOf(item.dataUrl)).then((dataUrl) => ({ ...item, dataUrl }));
  const [references, images] = await Promise.all([Promise.all(log.references.map(relink)), Promise.all(log.images.map(relink))]);
  return { ...log, references, images, thumbnails: images.map((i) => i.dataUrl).filter(Boolean) };
}

export async function restoreImageLog(record: StoredLogRecord, resolve: ResolveUrl = resolveImageUrl): Promise<ImageGenerationLog> {
  return relinkImageLog(repairImageLog(record), resolve);
}

/** Every stored log, repaired but not re-linked, newest first; [] when storage fails. */
export async function loadImageLogs(store = imageLogStore): Promise<ImageGenerationLog[]> {
  if (typeof window === 'undefined') return [];
  try {
    return newestFirst((await store.getAll()).map((record) => repairImageLog(record)));
  } catch (error) {
    console.error('the image logs could not be read', error);
    return [];
  }
}

/** The number of requests a configured count asks for: 0 or a non-number runs one, at most ten. */
export function imageRunCount(count: string | number | undefined): number {
  const n = Math.floor(Number(count));
  if (!Number.isFinite(n) || n <= 0) return 1;
  return Math.min(10, n);
}
