// Crop rectangle rules: fractions of the image's natural size, always inside the unit square.
export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type CropHandle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';
export type CropMode = 'free' | 'fixed' | 'original' | '1:1' | '4:3' | '16:9' | '9:16';
export interface Size {
  width: number;
  height: number;
}

export const cropMinSize = 0.06;
export const defaultCropRect: CropRect = { x: 0.12, y: 0.12, width: 0.76, height: 0.76 };
export const cropHandles: readonly CropHandle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
export const cropModes: readonly CropMode[] = ['free', 'fixed', 'original', '1:1', '4:3', '16:9', '9:16'];

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function moveCropRect(start: CropRect, dx: number, dy: number): CropRect {
  return { ...start, x: clamp(start.x + dx, 0, 1 - start.width), y: clamp(start.y + dy, 0, 1 - start.height) };
}

/** Both sides scaled by one factor until the rectangle fits the unit square. */
function fitUnit(w: number, h: number): [number, number] {
  const s = Math.min(1, 1 / Math.max(w, 0.001), 1 / Math.max(h, 0.001));
  return [w * s, h * s];
}

function resizeFree(start: CropRect, dx: number, dy: number, handle: CropHandle): CropRect {
  let left = start.x;
  let top = start.y;
  let right = start.x + start.width;
  let bottom = start.y + start.height;
  // Moving one edge never pushes the opposite one: the rectangle stays at least the minimum.
  if (handle.includes('e')) right = clamp(right + dx, left + cropMinSize, 1);
  if (handle.includes('w')) left = clamp(left + dx, 0, right - cropMinSize);
  if (handle.includes('s')) bottom = clamp(bottom + dy, top + cropMinSize, 1);
  if (handle.includes('n')) top = clamp(top + dy, 0, bottom - cropMinSize);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** A handle drag from the crop at the press; the ratio (pixel width / height) holds when given. */
export function resizeCropRect(start: CropRect, dx: number, dy: number, handle: CropHandle, ratio: number | null, stage: Size): CropRect {
  if (!ratio) return resizeFree(start, dx, dy, handle);
  let width = start.width;
  let height = start.height;
  if (handle.includes('e')) width += dx;
  if (handle.includes('s')) height += dy;
  if (handle.includes('w')) width -= dx;
  if (handle.includes('n')) height -= dy;
  const a = (ratio * Math.max(1, stage.height)) / Math.max(1, stage.width);
  const corner = handle.length === 2;
  const widthDrives = handle === 'e' || handle === 'w' || (corner && Math.abs(dx * stage.width) >= Math.abs(dy * stage.height));
  // A drag past the opposite edge leaves the driving side at or below zero: it counts as the smallest side.
  if (widthDrives) {
    width = Math.max(0.001, width);
    height = width / a;
  } else {
    height = Math.max(0.001, height);
    width = height * a;
  }
  [width, height] = fitUnit(width, height);
  if (width < cropMinSize || height < cropMinSize) {
    const up = Math.max(cropMinSize / Math.max(width, 1e-9), cropMinSize / Math.max(height, 1e-9));
    width *= up;
    height *= up;
  }
  width = Math.min(width, height * a);
  height = width / a;
  // An extreme ratio cannot meet the minimum on both sides; staying inside the image wins.
  [width, height] = fitUnit(width, height);
  let x = handle.includes('w') ? start.x + start.width - width : start.x;
  let y = handle.includes('n') ? start.y + start.height - height : start.y;
  x = clamp(x, 0, 1 - width);
  y = clamp(y, 0, 1 - height);
  return { x, y, width, height };
}

export function cropAspectRatio(mode: CropMode, image: Size | null, fixed: number | null): number | null {
  if (mode === 'free' || !image) return null;
  if (mode === 'fixed') return fixed && fixed > 0 ? fixed : null;
  if (mode === 'original') return image.height > 0 ? image.width / image.height : null;
  const [a, b] = mode.split(':').map(Number);
  return a > 0 && b > 0 ? a / b : null;
}

/** The rectangle reshaped to the ratio about its old centre, inside the image. */
export function fitCropToRatio(rect: CropRect, ratio: number, image: Size): CropRect {
  const a = (ratio * Math.max(1, image.height)) / Math.max(1, image.width);
  let w = rect.width;
  let h = w / a;
  if (h > rect.height) {
    h = rect.height;
    w = h * a;
  }
  if (w > 1) {
    w = 1;
    h = w / a;
  }
  if (h > 1) {
    h = 1;
    w = h * a;
  }
  const cx = rect.x + rect.width / 2;
  const cy = rect.y + rect.height / 2;
  return { x: clamp(cx - w / 2, 0, 1 - w), y: clamp(cy - h / 2, 0, 1 - h), width: w, height: h };
}

/** The rectangle's current pixel ratio, taken when "fixed" is chosen. */
export function cropPixelRatio(rect: CropRect, image: Size): number {
  return (rect.width * image.width) / Math.max(1, rect.height * image.height);
}

export function cropPixelSize(rect: CropRect, image: Size): Size {
  return { width: Math.max(1, Math.round(rect.width * image.width)), height: Math.max(1, Math.round(rect.height * image.height)) };
}

function gcd(a: number, b: number): number {
  let x = Math.abs(Math.round(a));
  let y = Math.abs(Math.round(b));
  while (y) [x, y] = [y, x % y];
  return Math.max(1, x);
}

export function reducedRatioLabel(w: number, h: number): string {
  const g = gcd(w, h);
  return `${Math.round(w) / g}:${Math.round(h) / g}`;
}
