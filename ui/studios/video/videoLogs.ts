// Video Studio's generation log: building a record, its stored form and its repair on load.
import { normalizeVideoResolution } from '../../ai/generationSettings';
import type { AiConfig, ModelRef } from '../../ai/types';
import type { VideoTask } from '../../ai/requestTypes';
import { t } from '../../app/i18n';
import type { StudioReference, StudioVideoResult, VideoGenerationLog, VideoLogConfig, VideoLogStatus } from '../../canvas-model/generationLogs';
import { randomId } from '../../canvas-model/ids';
import { resolveImageUrl } from '../../canvas-model/media/imageStore';
import { resolveMediaUrl } from '../../canvas-model/media/mediaStore';
import type { StoredLogRecord } from '../../canvas-model/db/generationLogStore';
import { isRecord, logTime, logTitle, newestFirst, numberOf } from '../frame/logText';

export interface VideoLogInput {
  prompt: string;
  model: ModelRef;
  config: AiConfig;
  references: readonly StudioReference[];
  durationMs: number;
  status: VideoLogStatus;
  task?: VideoTask;
  video?: StudioVideoResult;
  error?: string;
}

export function buildVideoLog(input: VideoLogInput, now = Date.now()): VideoGenerationLog {
  const c = input.config;
  const config: VideoLogConfig = {
    model: c.model,
    videoModel: c.videoModel,
    size: c.size,
    vquality: normalizeVideoResolution(c.vquality),
    videoSeconds: c.videoSeconds,
    videoGenerateAudio: c.videoGenerateAudio,
    videoWatermark: c.videoWatermark,
  };
  const log: VideoGenerationLog = {
    id: randomId(),
    createdAt: now,
    title: logTitle(input.prompt),
    prompt: input.prompt,
    time: logTime(now),
    model: input.model,
    config,
    references: input.references.map((r) => ({ ...r })),
    durationMs: input.durationMs,
    size: config.size,
    resolution: config.vquality,
    seconds: config.videoSeconds,
    status: input.status,
  };
  if (input.task) log.task = input.task;
  if (input.video) log.video = input.video;
  if (input.error !== undefined) log.error = input.error;
  return log;
}

const referenceFields = (r: StudioReference): StudioReference => {
  const out: StudioReference = { id: r.id, name: r.name, type: r.type, dataUrl: r.storageKey ? '' : r.dataUrl };
  if (r.storageKey) out.storageKey = r.storageKey;
  if (r.url && !r.storageKey) out.url = r.url;
  return out;
};

/**
 * The stored form. Every part is copied field by field, so nothing a caller hung on a task or a
 * reference (a key, a request configuration) can reach the store or a synchronised copy.
 */
export function stripVideoLogData(log: VideoGenerationLog): VideoGenerationLog {
  const stored: VideoGenerationLog = { ...log, config: { ...log.config }, references: log.references.map(referenceFields) };
  if (log.task) {
    const { id, provider, model, apiBaseUrl, result } = log.task;
    stored.task = { id, provider, model, apiBaseUrl, ...(result ? { result } : {}) };
  }
  if (log.video) stored.video = { ...log.video, url: log.video.storageKey ? '' : log.video.url };
  return stored;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const filled = (...values: unknown[]): string => values.map(text).find((v) => v !== '') ?? '';

/** The request configuration of a record, filled from its flat fields where it lacks one. */
export function videoLogConfig(record: StoredLogRecord): VideoLogConfig {
  const c = isRecord(record.config) ? record.config : {};
  return {
    model: filled(c.model, record.model),
    videoModel: filled(c.videoModel, record.model),
    size: filled(c.size, record.size),
    vquality: normalizeVideoResolution(filled(c.vquality, record.resolution)),
    videoSeconds: filled(c.videoSeconds, record.seconds),
    videoGenerateAudio: filled(c.videoGenerateAudio) || 'true',
    videoWatermark: filled(c.videoWatermark) || 'false',
  };
}

const statuses: readonly VideoLogStatus[] = ['pending', 'success', 'failed'];

function repairTask(v: unknown): VideoTask | undefined {
  if (!isRecord(v) || !text(v.id)) return undefined;
  const task: VideoTask = { id: text(v.id), provider: v.provider === 'plugin' ? 'plugin' : 'openai', model: text(v.model), apiBaseUrl: text(v.apiBaseUrl) };
  if (isRecord(v.result)) task.result = v.result as unknown as VideoTask['result'];
  return task;
}

function repairVideo(v: unknown): StudioVideoResult | undefined {
  if (!isRecord(v)) return undefined;
  const video: StudioVideoResult = {
    id: text(v.id) || randomId(),
    url: text(v.url),
    durationMs: numberOf(v.durationMs) ?? 0,
    width: numberOf(v.width) || 1280,
    height: numberOf(v.height) || 720,
    bytes: numberOf(v.bytes) ?? 0,
    mimeType: text(v.mimeType) || 'video/mp4',
  };
  if (text(v.storageKey)) video.storageKey = text(v.storageKey);
  return video;
}

function repairReference(v: unknown): StudioReference | undefined {
  if (!isRecord(v)) return undefined;
  const ref: StudioReference = { id: text(v.id) || randomId(), name: text(v.name), type: text(v.type), dataUrl: text(v.dataUrl) };
  if (text(v.storageKey)) ref.storageKey = text(v.storageKey);
  if (text(v.url)) ref.url = text(v.url);
  return ref;
}

/**
 * A log as the page uses it, from a record of any version or of synchronisation. URLs are not
 * re-linked here: the list shows no media, and a previewed log re-links its own.
 */
export function restoreVideoLog(record: StoredLogRecord, now = Date.now()): VideoGenerationLog {
  const config = videoLogConfig(record);
  const createdAt = numberOf(record.createdAt) || now;
  const log: VideoGenerationLog = {
    id: text(record.id) || randomId(),
    createdAt,
    title: filled(record.title, record.model) || t('workbench.untitled'),
    prompt: text(record.prompt),
    time: filled(record.time) || logTime(now),
    model: filled(record.model, config.videoModel),
    config,
    references: (Array.isArray(record.references) ? record.references : []).map(repairReference).filter((r): r is StudioReference => !!r),
    durationMs: numberOf(record.durationMs) ?? 0,
    size: filled(record.size, config.size),
    resolution: normalizeVideoResolution(filled(record.resolution, config.vquality)),
    seconds: filled(record.seconds, config.videoSeconds),
    status: statuses.includes(record.status as VideoLogStatus) ? (record.status as VideoLogStatus) : 'success',
  };
  const task = repairTask(record.task);
  if (task) log.task = task;
  const video = repairVideo(record.video);
  if (video) log.video = video;
  if (typeof record.error === 'string') log.error = record.error;
  return log;
}

/** The log with fresh URLs for its video and references (a missing blob gives an empty one). */
export async function relinkVideoLog(
  log: VideoGenerationLog,
  resolve: { media: typeof resolveMediaUrl; image: typeof resolveImageUrl } = { media: resolveMediaUrl, image: resolveImageUrl },
): Promise<VideoGenerationLog> {
  const [video, references] = await Promise.all([
    log.video?.storageKey ? resolve.media(log.video.storageKey, '').then((url) => ({ ...log.video!, url })) : Promise.resolve(log.video),
    Promise.all(log.references.map(async (r) => (r.storageKey ? { ...r, dataUrl: await resolve.image(r.storageKey, r.dataUrl) } : r))),
  ]);
  return { ...log, references, ...(video ? { video } : {}) };
}

export const sortVideoLogs = (logs: VideoGenerationLog[]): VideoGenerationLog[] => newestFirst(logs);
