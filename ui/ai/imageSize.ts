// Image size, quality and count rules, checked before anything is sent.
import { apiErrorText } from './apiErrors';

export const imageSizeStep = 16;
export const maxImageEdge = 3840;
export const maxImageRatio = 3;
export const minImagePixels = 655_360;
export const maxImagePixels = 8_294_400;
export const maxImageCount = 15;
const baseShortEdge = 1024;
const qualityBaseEdges: Record<string, number> = { low: 1024, medium: 2048, high: 2880, standard: 1024, hd: 2048 };
const qualityAliases: Record<string, string> = { '1k': 'low', '2k': 'medium', '4k': 'high' };
export const geminiAspectRatios = ['1:1', '1:4', '1:8', '2:3', '3:2', '3:4', '4:1', '4:3', '4:5', '5:4', '8:1', '9:16', '16:9', '21:9'] as const;
const geminiQualitySizes: Record<string, string> = { low: '1K', medium: '2K', high: '4K', standard: '1K', hd: '2K' };

const fail = (key: string) => new Error(apiErrorText(key));

export function normalizeImageQuality(quality: string | undefined): string | undefined {
  const q = (quality ?? '').trim().toLowerCase();
  const resolved = qualityAliases[q] ?? q;
  return resolved in qualityBaseEdges ? resolved : undefined;
}

export function normalizeBackground(background: string | undefined): 'transparent' | undefined {
  return (background ?? '').trim().toLowerCase() === 'transparent' ? 'transparent' : undefined;
}

export function imageCount(count: string | number | undefined): number {
  const n = Math.floor(Math.abs(Number(count)));
  if (!Number.isFinite(n) || n === 0) return 1;
  return Math.min(Math.max(n, 1), maxImageCount);
}

/** "W:H" read as two positive numbers within the ratio limit. */
export function parseImageRatio(text: string): { width: number; height: number } {
  const parts = text.split(':');
  if (parts.length !== 2) throw fail('invalidImageSizeFormat');
  const [width, height] = parts.map((p) => (p.trim() === '' ? NaN : Number(p.trim())));
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) throw fail('positiveImageRatio');
  if (Math.max(width, height) / Math.min(width, height) > maxImageRatio) throw fail('imageRatioLimit');
  return { width, height };
}

export function validateImageDimensions(width: number, height: number): void {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) throw fail('positiveImageDimensions');
  if (width % imageSizeStep !== 0 || height % imageSizeStep !== 0) throw fail('imageDimensionStep');
  if (Math.max(width, height) > maxImageEdge) throw fail('imageEdgeLimit');
  if (Math.max(width, height) / Math.min(width, height) > maxImageRatio) throw fail('imageRatioLimit');
  const pixels = width * height;
  if (pixels < minImagePixels || pixels > maxImagePixels) throw fail('imagePixelLimit');
}

export function sizeFromRatio(quality: string | undefined, ratio: string): string {
  const { width, height } = parseImageRatio(ratio);
  const r = Math.max(width, height) / Math.min(width, height);
  const edge = qualityBaseEdges[normalizeImageQuality(quality) ?? ''];
  let long: number;
  let short: number;
  if (edge) {
    long = Math.floor(Math.sqrt(edge * edge * r) / imageSizeStep) * imageSizeStep;
    short = Math.round(long / r / imageSizeStep) * imageSizeStep;
  } else {
    short = baseShortEdge;
    long = Math.round((baseShortEdge * r) / imageSizeStep) * imageSizeStep;
  }
  const [w, h] = width >= height ? [long, short] : [short, long];
  validateImageDimensions(w, h);
  return `${w}x${h}`;
}

/** The "WxH" size to send, or nothing for auto. */
export function resolveImageSize(quality: string | undefined, size: string | undefined): string | undefined {
  const s = (size ?? '').trim();
  if (!s || s.toLowerCase() === 'auto') return undefined;
  const exact = /^(\d+)[xX](\d+)$/.exec(s);
  if (exact) {
    const [w, h] = [Number(exact[1]), Number(exact[2])];
    validateImageDimensions(w, h);
    return `${w}x${h}`;
  }
  if (s.includes(':')) return sizeFromRatio(quality, s);
  throw fail('invalidImageSizeFormat');
}

export interface GeminiImageConfig {
  aspectRatio?: string;
  imageSize?: string;
}

/** Gemini's image options: the nearest listed ratio, and a size tier for the models that take one. */
export function geminiImageConfig(config: { model: string; size?: string; quality?: string }): GeminiImageConfig {
  const out: GeminiImageConfig = {};
  const size = (config.size ?? '').trim();
  const exact = /^(\d+)[xX](\d+)$/.exec(size);
  if (size && size.toLowerCase() !== 'auto') {
    const { width, height } = parseImageRatio(exact ? `${exact[1]}:${exact[2]}` : size);
    const wanted = width / height;
    let best: string = geminiAspectRatios[0];
    let bestGap = Infinity;
    for (const entry of geminiAspectRatios) {
      const [a, b] = entry.split(':').map(Number);
      const gap = Math.abs(a / b - wanted);
      if (gap < bestGap) {
        best = entry;
        bestGap = gap;
      }
    }
    out.aspectRatio = best;
  }
  const model = config.model.toLowerCase();
  if (/gemini-3|3\.1|3-pro/.test(model)) {
    const quality = normalizeImageQuality(config.quality);
    if (quality) out.imageSize = geminiQualitySizes[quality];
    else if (exact) {
      const edge = Math.max(Number(exact[1]), Number(exact[2]));
      out.imageSize = edge <= 768 ? '512' : edge <= 1536 ? '1K' : edge <= 3072 ? '2K' : '4K';
    }
  }
  return out;
}
