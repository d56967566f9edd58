// Value tables and normalisers of the generation settings, shared by the clients, the canvas
// and the settings forms.

export const audioVoiceOptions = ['alloy', 'ash', 'ballad', 'coral', 'echo', 'fable', 'nova', 'onyx', 'sage', 'shimmer', 'verse', 'marin', 'cedar'] as const;
export const audioFormatOptions = ['mp3', 'wav', 'opus', 'aac', 'flac', 'pcm'] as const;
export const audioSpeedPresets = ['0.75', '1', '1.25', '1.5'] as const;

export type AudioVoice = (typeof audioVoiceOptions)[number];
export type AudioFormat = (typeof audioFormatOptions)[number];

export function normalizeAudioVoice(value: unknown): AudioVoice {
  const v = typeof value === 'string' ? value.trim() : '';
  return (audioVoiceOptions as readonly string[]).includes(v) ? (v as AudioVoice) : 'alloy';
}

export function normalizeAudioFormat(value: unknown): AudioFormat {
  const v = typeof value === 'string' ? value.trim() : '';
  return (audioFormatOptions as readonly string[]).includes(v) ? (v as AudioFormat) : 'mp3';
}

/** Two decimals, clamped to 0.25 … 4, as text; anything that is not a number is "1". */
export function normalizeAudioSpeed(value: unknown): string {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return '1';
  const clamped = Math.min(4, Math.max(0.25, Math.round(n * 100) / 100));
  return String(clamped);
}

const audioMimeTypes: Record<string, string> = { wav: 'audio/wav', opus: 'audio/opus', aac: 'audio/aac', flac: 'audio/flac', pcm: 'audio/pcm' };

export function audioMimeType(format: unknown): string {
  return (typeof format === 'string' && audioMimeTypes[format]) || 'audio/mpeg';
}
