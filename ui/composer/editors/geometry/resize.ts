// Upscale targets and the long-edge fit shared by the upscale tool and its editor.
export type UpscaleAlgorithm = 'high' | 'bilinear' | 'nearest';
export interface UpscaleSettings {
  targetLongEdge: number;
  algorithm: UpscaleAlgorithm;
}

export const maxResampleEdge = 4096;
export const defaultUpscaleSettings: UpscaleSettings = { targetLongEdge: 2048, algorithm: 'high' };
export const upscaleTargets = [
  { label: '1K', value: 1024 },
  { label: '2K', value: 2048 },
  { label: '4K', value: 4096 },
] as const;
export const upscaleAlgorithms: readonly UpscaleAlgorithm[] = ['high', 'bilinear', 'nearest'];

export function fitLongEdge(width: number, height: number, target: number): { width: number; height: number } {
  const scale = Math.min(maxResampleEdge, Math.max(1, Math.round(target))) / Math.max(1, width, height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The first target above the long edge, else the largest. */
export function initialUpscaleTarget(longEdge: number): number {
  return upscaleTargets.find((t) => t.value > longEdge)?.value ?? maxResampleEdge;
}

export type UpscaleVerdict = { possible: true } | { possible: false; reason: 'unknown' | 'maxReached' | 'targetReached' };

export function upscaleVerdict(size: { width: number; height: number } | null, target: number): UpscaleVerdict {
  if (!size) return { possible: false, reason: 'unknown' };
  const longEdge = Math.max(size.width, size.height);
  if (longEdge < target && target <= maxResampleEdge) return { possible: true };
  return { possible: false, reason: longEdge >= maxResampleEdge ? 'maxReached' : 'targetReached' };
}
