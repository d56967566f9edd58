import type { AiConfig } from './types';
import type { StoredMedia } from '../canvas-model/types';
import type { ReferenceImage, VideoRequestOptions, VideoResult } from './requestTypes';

export async function generateVideo(
  _config: AiConfig,
  _prompt: string,
  _referenceImages: ReferenceImage[] = [],
  _options: VideoRequestOptions = {},
): Promise<VideoResult> {
  throw new Error('not built yet');
}

export async function storeVideoResult(_result: VideoResult): Promise<StoredMedia> {
  throw new Error('not built yet');
}
