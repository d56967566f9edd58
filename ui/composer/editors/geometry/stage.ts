// Stage layout: the image fitted (never enlarged), zoomed from its top-left corner, centred when
// smaller than the viewport, and the scroll that keeps an anchor point still while zooming.
export const stageZoomMin = 1;
export const stageZoomMax = 4;
export const stageZoomStep = 1.2;
export const stagePadding = 16;

export interface Size {
  width: number;
  height: number;
}

export function fitStageMedia(media: Size | null, viewport: Size | null): Size {
  if (!media || !viewport || media.width <= 0 || media.height <= 0) return { width: 0, height: 0 };
  const availW = Math.max(1, viewport.width - 2 * stagePadding);
  const availH = Math.max(1, viewport.height - 2 * stagePadding);
  const scale = Math.min(availW / media.width, availH / media.height, 1);
  return { width: Math.max(1, Math.floor(media.width * scale)), height: Math.max(1, Math.floor(media.height * scale)) };
}

export const clampZoom = (z: number) => Math.min(stageZoomMax, Math.max(stageZoomMin, z));

export interface StageLayout {
  zoomed: Size;
  content: Size;
  offset: { x: number; y: number };
}

export function stageLayout(fitted: Size, zoom: number, viewport: Size): StageLayout {
  const zoomed = { width: fitted.width * zoom, height: fitted.height * zoom };
  const content = { width: Math.max(viewport.width, zoomed.width), height: Math.max(viewport.height, zoomed.height) };
  return {
    zoomed,
    content,
    offset: { x: Math.max(0, Math.round((content.width - zoomed.width) / 2)), y: Math.max(0, Math.round((content.height - zoomed.height) / 2)) },
  };
}

export interface ZoomAnchor {
  /** The anchor as fractions of the stage rectangle, each 0 … 1. */
  fraction: { x: number; y: number };
  /** The anchor's offset inside the viewport, in screen pixels. */
  offset: { x: number; y: number };
}

const unit = (v: number) => Math.min(1, Math.max(0, v));

export function zoomAnchor(point: { x: number; y: number }, stage: DOMRectLike, viewport: DOMRectLike): ZoomAnchor {
  return {
    fraction: { x: unit((point.x - stage.left) / Math.max(1, stage.width)), y: unit((point.y - stage.top) / Math.max(1, stage.height)) },
    offset: { x: point.x - viewport.left, y: point.y - viewport.top },
  };
}

export interface DOMRectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The scroll position after a zoom that keeps the anchored image point under the anchor. */
export function anchoredScroll(anchor: ZoomAnchor, viewportClient: Size, zoomed: Size): { left: number; top: number } {
  const axis = (client: number, size: number, fraction: number, offset: number) => Math.max(0, (Math.max(client, size) - size) / 2) + fraction * size - offset;
  return {
    left: axis(viewportClient.width, zoomed.width, anchor.fraction.x, anchor.offset.x),
    top: axis(viewportClient.height, zoomed.height, anchor.fraction.y, anchor.offset.y),
  };
}
