// A still of a video node's first, current or last frame as a new image node beside it.
import { t } from '../../app/i18n';
import type { VideoFrame } from '../../ai/videoFrame';
import { fitWithin } from '../../canvas-model/geometry';
import { randomId } from '../../canvas-model/ids';
import { imageMetadataFromStored } from '../../canvas-model/nodes';
import type { CanvasNode, StoredMedia } from '../../canvas-model/types';
import { framePosition } from './placement';

export type { VideoFrame };

const titleKeys: Record<VideoFrame, string> = {
  first: 'canvas.videoFrames.firstTitle',
  current: 'canvas.videoFrames.currentTitle',
  last: 'canvas.videoFrames.lastTitle',
};

/** The frame's image node, placed against the given nodes. */
export function frameNode(video: CanvasNode, which: VideoFrame, stored: StoredMedia, nodes: readonly CanvasNode[], id: string = randomId()): CanvasNode {
  const size = fitWithin(stored.width ?? 0, stored.height ?? 0, 420, 420);
  const position = framePosition(video, size, nodes);
  const name = video.title || t('assets.kinds.video');
  return { id, type: 'image', title: t(titleKeys[which], { name }), position, ...size, metadata: imageMetadataFromStored(stored) };
}

export interface FrameDeps {
  readVideoFrame(url: string, which: VideoFrame, time: number): Promise<Blob>;
  uploadImage(blob: Blob): Promise<StoredMedia>;
  /** The node's player on the canvas, if it is drawn. */
  findPlayer(id: string): HTMLVideoElement | null;
}

/** Reads and stores the frame; fails when the node has no video or its player is not on the canvas. */
export async function readStoredFrame(video: CanvasNode | undefined, which: VideoFrame, deps: FrameDeps): Promise<StoredMedia> {
  const content = typeof video?.metadata.content === 'string' ? video.metadata.content : '';
  const player = video ? deps.findPlayer(video.id) : null;
  if (!video || video.type !== 'video' || !content || !player) throw new Error('no video player');
  const blob = await deps.readVideoFrame(content, which, player.currentTime || 0);
  return deps.uploadImage(blob);
}
