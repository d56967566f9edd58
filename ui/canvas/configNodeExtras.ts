// What a new configuration node starts with: the image model, size and canvas image count.
import type { AiConfig } from '../ai/types';
import type { NodeMetadata } from '../canvas-model/types';
import { clampImageCount } from './generation/runConfig';

export function newConfigNodeMetadata(config: AiConfig): NodeMetadata {
  return {
    model: config.imageModel || config.model,
    size: config.size,
    count: clampImageCount(config.canvasImageCount || config.count),
  };
}
