// Mask brush constants and the size rule shared by the slider and the Alt-drag.
export const defaultBrushSize = 100;
export const brushMin = 8;
export const brushMax = 160;
export const maskOverlayColor = 'rgba(37, 99, 235, .38)';
// The overlay is painted in the tint's solid colour and shown at the tint's opacity, so that
// overlapping segments of one stroke do not darken where they meet.
export const maskOverlayPaint = 'rgb(37, 99, 235)';
export const maskOverlayOpacity = 0.38;

/** The nearest even size (halves upward) within the brush range. */
export function clampBrushSize(v: number): number {
  const even = Math.round(v / 2) * 2;
  return Math.min(brushMax, Math.max(brushMin, Number.isFinite(even) ? even : defaultBrushSize));
}

/** An image pixel under a screen point, at any zoom. */
export function pointerToImage(point: { x: number; y: number }, overlay: { left: number; top: number; width: number; height: number }, image: { width: number; height: number }) {
  return {
    x: ((point.x - overlay.left) / Math.max(1, overlay.width)) * image.width,
    y: ((point.y - overlay.top) / Math.max(1, overlay.height)) * image.height,
  };
}
