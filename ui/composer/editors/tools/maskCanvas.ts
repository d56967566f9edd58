// Mask strokes on two canvases of the image's natural size: the hidden mask (black paint) and
// the visible overlay. Strokes draw incrementally; undo and redo replay them.
import { maskOverlayPaint } from '../geometry/brush';
import { canvasToPng } from './imageTools';

export type MaskMode = 'paint' | 'erase';
export interface MaskPoint {
  x: number;
  y: number;
}
export interface MaskStroke {
  mode: MaskMode;
  size: number;
  points: MaskPoint[];
}

function applyStyle(context: CanvasRenderingContext2D, stroke: Pick<MaskStroke, 'mode' | 'size'>, colour: string) {
  context.lineCap = 'round';
  context.lineJoin = 'round';
  context.lineWidth = stroke.size;
  context.globalCompositeOperation = stroke.mode === 'erase' ? 'destination-out' : 'source-over';
  context.strokeStyle = colour;
  context.fillStyle = colour;
}

export function applyMaskStrokeStyle(context: CanvasRenderingContext2D, stroke: Pick<MaskStroke, 'mode' | 'size'>) {
  applyStyle(context, stroke, '#000');
}

export function applyOverlayStrokeStyle(context: CanvasRenderingContext2D, stroke: Pick<MaskStroke, 'mode' | 'size'>) {
  // Solid paint: erasing with a translucent colour would only thin the overlay out.
  applyStyle(context, stroke, stroke.mode === 'erase' ? '#000' : maskOverlayPaint);
}

/** A dot of the brush's diameter when the points coincide, else a round-capped line. */
export function drawStrokeSegment(context: CanvasRenderingContext2D, from: MaskPoint, to: MaskPoint, size: number) {
  context.beginPath();
  if (from.x === to.x && from.y === to.y) {
    context.arc(to.x, to.y, size / 2, 0, Math.PI * 2);
    context.fill();
    return;
  }
  context.moveTo(from.x, from.y);
  context.lineTo(to.x, to.y);
  context.stroke();
}

export interface MaskSurfaces {
  mask: HTMLCanvasElement;
  overlay: HTMLCanvasElement;
}

// Both surfaces on the CPU (the engine takes willReadFrequently as that choice): a GPU surface of
// the picture's size stays in the engine's texture cache after its canvas is released.
const ctx = (canvas: HTMLCanvasElement) => canvas.getContext('2d', { willReadFrequently: true });

/** Draws the stroke's segment ending at point index i on both surfaces. */
export function drawStrokePoint(surfaces: MaskSurfaces, stroke: MaskStroke, i: number) {
  const mask = ctx(surfaces.mask);
  const overlay = ctx(surfaces.overlay);
  const to = stroke.points[i];
  const from = stroke.points[Math.max(0, i - 1)];
  if (mask) {
    applyMaskStrokeStyle(mask, stroke);
    drawStrokeSegment(mask, from, to, stroke.size);
  }
  if (overlay) {
    applyOverlayStrokeStyle(overlay, stroke);
    drawStrokeSegment(overlay, from, to, stroke.size);
  }
}

export function clearMaskSurfaces(surfaces: MaskSurfaces) {
  for (const canvas of [surfaces.mask, surfaces.overlay]) {
    const c = ctx(canvas);
    if (!c) continue;
    c.globalCompositeOperation = 'source-over';
    c.clearRect(0, 0, canvas.width, canvas.height);
  }
}

export function redrawMaskStrokes(strokes: readonly MaskStroke[], mask: HTMLCanvasElement, overlay: HTMLCanvasElement) {
  const surfaces = { mask, overlay };
  clearMaskSurfaces(surfaces);
  for (const stroke of strokes) for (let i = 0; i < stroke.points.length; i += 1) drawStrokePoint(surfaces, stroke, i);
}

/**
 * Frees a read-back's pixels now: a detached buffer's memory goes at once, where a dropped one
 * waits for a garbage collection that an idle page may not have for a long time.
 */
function freePixels(image: ImageData) {
  (image.data.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }).transfer?.(0);
}

/** Whether any mask pixel has alpha above 0; reads in bands so that paint near the top answers early. */
export function maskHasPaint(mask: HTMLCanvasElement): boolean {
  const c = ctx(mask);
  if (!c) return false;
  const band = Math.max(1, Math.floor((1 << 22) / Math.max(1, mask.width)));
  for (let y = 0; y < mask.height; y += band) {
    const rows = Math.min(band, mask.height - y);
    const image = c.getImageData(0, y, mask.width, rows);
    const data = new Uint32Array(image.data.buffer);
    // Little-endian RGBA: the alpha byte is the top byte of each word.
    let painted = false;
    for (let i = 0; i < data.length && !painted; i += 1) painted = data[i] >>> 24 !== 0;
    freePixels(image);
    if (painted) return true;
  }
  return false;
}

/** Opaque white, with every pixel the mask touched (even faintly) at alpha 0. */
export async function exportMaskPng(mask: HTMLCanvasElement): Promise<string> {
  const source = ctx(mask);
  if (!source) throw new Error('no 2D drawing context');
  // The read-back is rewritten in place: one picture-sized buffer instead of two.
  const image = source.getImageData(0, 0, mask.width, mask.height);
  const words = new Uint32Array(image.data.buffer);
  for (let i = 0; i < words.length; i += 1) words[i] = words[i] >>> 24 === 0 ? 0xffffffff : 0x00ffffff;
  const out = document.createElement('canvas');
  out.width = mask.width;
  out.height = mask.height;
  // Only encoded, never shown: a GPU surface here would stay behind in the engine's texture cache.
  const c = out.getContext('2d', { willReadFrequently: true });
  if (!c) throw new Error('no 2D drawing context');
  c.putImageData(image, 0, 0);
  freePixels(image);
  try {
    return await canvasToPng(out);
  } finally {
    out.width = out.height = 0;
  }
}

/** Gives the surfaces' pixel memory back at once instead of at the next collection. */
export function releaseMaskSurfaces(surfaces: Partial<MaskSurfaces>) {
  for (const canvas of [surfaces.mask, surfaces.overlay]) if (canvas) canvas.width = canvas.height = 0;
}
