// Image tools that run in the page: crop, split and resize, each giving PNG data URLs drawn with
// the web view's Canvas 2D. A region that cannot be drawn fails the tool; the untouched source
// is never passed off as a result.
import { fitLongEdge, type UpscaleAlgorithm, type UpscaleSettings } from '../geometry/resize';
import { splitPositions, type SplitGrid } from '../geometry/split';
import type { CropRect } from '../geometry/crop';
import { releaseImageElement } from './releaseImage';

export { fitLongEdge } from '../geometry/resize';
export { splitPositions } from '../geometry/split';

export class ImageToolError extends Error {}

export function loadImageElement(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.decoding = 'async';
    image.onload = () => resolve(image);
    image.onerror = () => reject(new ImageToolError('the image could not be loaded'));
    image.src = url;
  });
}

async function withImage<T>(url: string, use: (image: HTMLImageElement) => Promise<T>): Promise<T> {
  const image = await loadImageElement(url);
  try {
    return await use(image);
  } finally {
    releaseImageElement(image);
  }
}

function newCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  return canvas;
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext('2d');
  if (!context) throw new ImageToolError('no 2D drawing context');
  return context;
}

/**
 * The canvas as a PNG data URL. Encoding goes through a blob (about twice as fast as encoding
 * straight to a data URL on large pictures); a tainted canvas, or one the engine cannot encode,
 * fails instead of giving an empty picture.
 */
export async function canvasToPng(canvas: HTMLCanvasElement): Promise<string> {
  const blob = await new Promise<Blob | null>((resolve, reject) => {
    try {
      canvas.toBlob(resolve, 'image/png');
    } catch (error) {
      reject(new ImageToolError(`the picture cannot be read back: ${(error as Error).message}`));
    }
  });
  if (!blob || blob.size === 0) throw new ImageToolError('the picture could not be encoded');
  const url = await new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(new ImageToolError('the picture could not be encoded'));
    reader.readAsDataURL(blob);
  });
  if (!url.startsWith('data:image/png;base64,') || url.length <= 'data:image/png;base64,'.length) throw new ImageToolError('the picture could not be encoded');
  return url;
}

/** Hands the canvas's pixel memory back now rather than at the next collection. */
function release(canvas: HTMLCanvasElement) {
  canvas.width = canvas.height = 0;
}

export async function drawRegionToPng(image: CanvasImageSource, x: number, y: number, width: number, height: number): Promise<string> {
  // An empty band (two cuts on one pixel) is a transparent 1 x 1 picture.
  const empty = width <= 0 || height <= 0;
  const canvas = newCanvas(empty ? 1 : width, empty ? 1 : height);
  const context = context2d(canvas);
  if (!empty) context.drawImage(image, x, y, width, height, 0, 0, canvas.width, canvas.height);
  try {
    return await canvasToPng(canvas);
  } finally {
    release(canvas);
  }
}

const naturalSize = (image: HTMLImageElement) => ({ width: image.naturalWidth, height: image.naturalHeight });

export function cropImage(source: string, rect?: CropRect): Promise<string> {
  return withImage(source, (image) => {
    const { width: W, height: H } = naturalSize(image);
    if (rect) return drawRegionToPng(image, Math.floor(rect.x * W), Math.floor(rect.y * H), Math.ceil(rect.width * W), Math.ceil(rect.height * H));
    const side = Math.min(W, H);
    return drawRegionToPng(image, Math.max(0, Math.floor((W - side) / 2)), Math.max(0, Math.floor((H - side) / 2)), side, side);
  });
}

export interface SplitTile {
  row: number;
  column: number;
  dataUrl: string;
}

export function splitImage(source: string, grid: SplitGrid): Promise<SplitTile[]> {
  return withImage(source, async (image) => {
    const { width: W, height: H } = naturalSize(image);
    const xs = splitPositions(grid.verticalLines, W, Math.max(1, Math.floor(grid.columns)));
    const ys = splitPositions(grid.horizontalLines, H, Math.max(1, Math.floor(grid.rows)));
    const tiles: SplitTile[] = [];
    for (let r = 0; r + 1 < ys.length; r += 1) {
      for (let c = 0; c + 1 < xs.length; c += 1) {
        tiles.push({ row: r, column: c, dataUrl: await drawRegionToPng(image, xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]) });
      }
    }
    return tiles;
  });
}

export function resampleCanvas(source: CanvasImageSource, sourceWidth: number, sourceHeight: number, width: number, height: number, algorithm: UpscaleAlgorithm | 'high'): HTMLCanvasElement {
  const canvas = newCanvas(width, height);
  const context = context2d(canvas);
  context.imageSmoothingEnabled = algorithm !== 'nearest';
  if (algorithm !== 'nearest') context.imageSmoothingQuality = algorithm === 'bilinear' ? 'medium' : 'high';
  context.drawImage(source, 0, 0, sourceWidth, sourceHeight, 0, 0, canvas.width, canvas.height);
  return canvas;
}

export async function resampleToPng(source: CanvasImageSource, sourceWidth: number, sourceHeight: number, width: number, height: number, algorithm: UpscaleAlgorithm): Promise<string> {
  const canvas = resampleCanvas(source, sourceWidth, sourceHeight, width, height, algorithm);
  try {
    return await canvasToPng(canvas);
  } finally {
    release(canvas);
  }
}

/** Doubles in high-quality steps while both sides stay below the target, then one last resample. */
export async function stepwiseUpscale(image: HTMLImageElement, width: number, height: number): Promise<string> {
  let current: CanvasImageSource = image;
  let w = image.naturalWidth;
  let h = image.naturalHeight;
  while (w * 2 < width && h * 2 < height) {
    const next = resampleCanvas(current, w, h, w * 2, h * 2, 'high');
    if (current instanceof HTMLCanvasElement) release(current);
    current = next;
    w *= 2;
    h *= 2;
  }
  const result = resampleCanvas(current, w, h, width, height, 'high');
  if (current instanceof HTMLCanvasElement) release(current);
  try {
    return await canvasToPng(result);
  } finally {
    release(result);
  }
}

export function resizeImage(source: string, settings: UpscaleSettings): Promise<string> {
  return withImage(source, (image) => {
    const target = fitLongEdge(image.naturalWidth, image.naturalHeight, settings.targetLongEdge);
    if (settings.algorithm === 'high') return stepwiseUpscale(image, target.width, target.height);
    return resampleToPng(image, image.naturalWidth, image.naturalHeight, target.width, target.height, settings.algorithm);
  });
}
