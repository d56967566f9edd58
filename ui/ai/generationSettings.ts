// Value tables, normalisers and labels of the generation settings, shared by the clients, the
// canvas and the settings forms.
import { t } from '../app/i18n';
import { imageSizeStep } from './imageSize';
import { isMinimaxH3Model } from './modelRouting';

export { imageSizeStep };

// ---- speech ----

export const audioVoiceOptions = ['alloy', 'ash', 'ballad', 'coral', 'echo', 'fable', 'nova', 'onyx', 'sage', 'shimmer', 'verse', 'marin', 'cedar'] as const;
export const audioFormatOptions = ['mp3', 'wav', 'opus', 'aac', 'flac', 'pcm'] as const;
export const audioSpeedPresets = ['0.75', '1', '1.25', '1.5'] as const;

export type AudioVoice = (typeof audioVoiceOptions)[number];
export type AudioFormat = (typeof audioFormatOptions)[number];

const voiceLabels: Record<AudioVoice, string> = Object.fromEntries(audioVoiceOptions.map((v) => [v, v[0].toUpperCase() + v.slice(1)])) as Record<AudioVoice, string>;
const formatLabels: Record<AudioFormat, string> = { mp3: 'MP3', wav: 'WAV', opus: 'Opus', aac: 'AAC', flac: 'FLAC', pcm: 'PCM' };

export function normalizeAudioVoice(value: unknown): AudioVoice {
  const v = typeof value === 'string' ? value.trim() : '';
  return (audioVoiceOptions as readonly string[]).includes(v) ? (v as AudioVoice) : 'alloy';
}

export function normalizeAudioFormat(value: unknown): AudioFormat {
  const v = typeof value === 'string' ? value.trim() : '';
  return (audioFormatOptions as readonly string[]).includes(v) ? (v as AudioFormat) : 'mp3';
}

/** Two decimals, clamped to 0.25 … 4, as text; the empty text reads as 0, anything else that is not a number is "1". */
export function normalizeAudioSpeed(value: unknown): string {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value.trim()) : NaN;
  if (!Number.isFinite(n)) return '1';
  return String(Math.min(4, Math.max(0.25, Math.round(n * 100) / 100)));
}

const audioMimeTypes: Record<string, string> = { wav: 'audio/wav', opus: 'audio/opus', aac: 'audio/aac', flac: 'audio/flac', pcm: 'audio/pcm' };

export function audioMimeType(format: unknown): string {
  return (typeof format === 'string' && audioMimeTypes[format]) || 'audio/mpeg';
}

/** The blob as audio: one whose type is not audio gets the given audio type. */
export const asAudioBlob = (blob: Blob, mimeType: string): Blob => (blob.type.startsWith('audio/') ? blob : new Blob([blob], { type: mimeType }));

export const audioVoiceLabel = (value: unknown) => voiceLabels[normalizeAudioVoice(value)];
export const audioFormatLabel = (value: unknown) => formatLabels[normalizeAudioFormat(value)];
export const formatAudioSpeed = (value: unknown) => `${normalizeAudioSpeed(value)}x`;

// ---- image ----

export const imageQualityOptions = ['auto', 'high', 'medium', 'low'] as const;

export type PresetOutline = 'square' | 'landscape' | 'portrait';

export interface ImageSizePreset {
  value: string;
  label: string;
  stored: string;
  width: number;
  height: number;
  outline?: PresetOutline;
}

const preset = (value: string, label: string, stored: string, width: number, height: number): ImageSizePreset => ({
  value,
  label,
  stored,
  width,
  height,
  outline: width === height ? 'square' : width > height ? 'landscape' : 'portrait',
});

export const imageSizePresets: readonly ImageSizePreset[] = [
  preset('1:1', '1:1', '1:1', 1024, 1024),
  preset('3:2', '3:2', '3:2', 1536, 1024),
  preset('2:3', '2:3', '2:3', 1024, 1536),
  preset('4:3', '4:3', '4:3', 1360, 1024),
  preset('3:4', '3:4', '3:4', 1024, 1360),
  preset('16:9', '16:9', '16:9', 1824, 1024),
  preset('9:16', '9:16', '9:16', 1024, 1824),
  preset('1:1-2k', '1:1(2k)', '2048x2048', 2048, 2048),
  preset('16:9-2k', '16:9(2k)', '2048x1152', 2048, 1152),
  preset('9:16-2k', '9:16(2k)', '1152x2048', 1152, 2048),
  preset('16:9-4k', '16:9(4k)', '3840x2160', 3840, 2160),
  preset('9:16-4k', '9:16(4k)', '2160x3840', 2160, 3840),
  { value: 'auto', label: 'auto', stored: 'auto', width: 0, height: 0 },
];

const pixelPattern = /^(\d+)x(\d+)$/;

export function findImageSizePreset(size: string): ImageSizePreset | undefined {
  return imageSizePresets.find((p) => p.stored === size || p.value === size);
}

/** The smallest multiple of the size step that is at least v when on; v otherwise. */
export function alignToSizeStep(value: number, on: boolean): number {
  return on ? Math.ceil(value / imageSizeStep) * imageSizeStep : value;
}

export function parseImageSize(size: string, fallback: Pick<ImageSizePreset, 'width' | 'height'>): { width: number; height: number } {
  const m = pixelPattern.exec(size);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : { width: fallback.width, height: fallback.height };
}

/** floor(|n|), 1 when 0 or not a number, clamped to 1 … max. */
export function shownImageCount(value: unknown, max: number): number {
  const n = Math.floor(Math.abs(Number(value)));
  if (!Number.isFinite(n) || n === 0) return 1;
  return Math.min(Math.max(n, 1), max);
}

const commonLabel = (value: string) => t(`settingsPanels.common.${value}`);

export function imageQualityLabel(value: string): string {
  return (imageQualityOptions as readonly string[]).includes(value) ? commonLabel(value) : value;
}

export function imageSizeLabel(value: string): string {
  return findImageSizePreset(value)?.label ?? value;
}

// ---- text ----

export const reasoningEffortOptions = ['auto', 'low', 'medium', 'high', 'xhigh'] as const;

export function reasoningEffortLabel(value: string): string {
  return (reasoningEffortOptions as readonly string[]).includes(value) ? commonLabel(value) : value;
}

// ---- video ----

export interface ResolutionOption {
  value: string;
  label: string;
}

const res = (value: string, label = `${value}p`): ResolutionOption => ({ value, label });

export const videoResolutionOptions: readonly ResolutionOption[] = [res('480'), res('720'), res('768'), res('1080')];
export const h3ResolutionOptions: readonly ResolutionOption[] = [res('768'), res('1080'), res('2K', '2K Super'), res('4K', '4K Super')];
export const h3MangaResolutionOptions: readonly ResolutionOption[] = [res('768'), res('2K', '2K Super'), res('4K', '4K Super')];

export interface VideoSizePreset {
  value: string;
  labelKey: string;
}

export const videoSizePresets: readonly VideoSizePreset[] = [
  { value: '1280x720', labelKey: 'landscape' },
  { value: '720x1280', labelKey: 'portrait' },
  { value: '1024x1024', labelKey: 'square' },
  { value: '1792x1024', labelKey: 'widescreen' },
  { value: '1024x1792', labelKey: 'tall' },
  { value: 'auto', labelKey: 'auto' },
];

export const videoDurationChoices = [4, 6, 10, 15, 30] as const;

export const videoSizePresetLabel = (p: VideoSizePreset) => t(`settingsPanels.video.sizes.${p.labelKey}`);

/** "auto" and "<W>x<H>" stay; portrait ratios become 720x1280; anything else 1280x720. */
export function normalizeVideoSize(size: string | undefined): string {
  const s = (size ?? '').trim();
  if (s.toLowerCase() === 'auto') return 'auto';
  if (/^\d+x\d+$/i.test(s)) return s;
  if (['9:16', '2:3', '3:4'].includes(s)) return '720x1280';
  return '1280x720';
}

export function parseVideoSize(size: string): { width: number; height: number } {
  if (size === 'auto') return { width: 0, height: 0 };
  const [w, h] = size.split('x');
  const width = /^\d+$/.test(w ?? '') ? Number(w) : 1280;
  const height = /^\d+$/.test(h ?? '') ? Number(h) : 720;
  return { width, height };
}

/** "480p"/"low" → "480"; "720p"/"auto"/"high"/"medium" → "720"; else without a trailing "p"; empty → "720". */
export function normalizeVideoResolution(value: string | undefined): string {
  const v = (value ?? '').trim();
  const lower = v.toLowerCase();
  if (lower === '480p' || lower === 'low') return '480';
  if (lower === '720p' || lower === 'auto' || lower === 'high' || lower === 'medium') return '720';
  return v.replace(/p$/i, '') || '720';
}

export function videoResolutionLabel(value: string | undefined, model: string): string {
  const r = normalizeVideoResolution(value);
  if (isMinimaxH3Model(model)) {
    if (/^[24]k$/i.test(r)) return r.toUpperCase();
    if (r === '720') return '768p';
  }
  return `${r}p`;
}

export function videoSizeLabel(size: string | undefined): string {
  const s = (size ?? '').trim();
  if (s === 'adaptive' || s === 'auto') return t('settingsPanels.video.adaptive');
  const normalized = normalizeVideoSize(s);
  const found = videoSizePresets.find((p) => p.value === normalized);
  return found ? videoSizePresetLabel(found) : normalized;
}

export function videoSecondsLabel(seconds: string | undefined): string {
  const s = (seconds ?? '').trim();
  if (s === '-1') return t('settingsPanels.video.smart');
  return `${s || '6'}s`;
}
