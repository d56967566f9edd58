import type { AiConfig } from './types';
import type { GeneratedImage, ReferenceImage, SignalOption } from './requestTypes';

export async function generateImages(_config: AiConfig, _prompt: string, _options?: SignalOption): Promise<GeneratedImage[]> {
  throw new Error('not built yet');
}

export async function editImages(
  _config: AiConfig,
  _prompt: string,
  _references: ReferenceImage[],
  _mask?: ReferenceImage,
  _options?: SignalOption,
): Promise<GeneratedImage[]> {
  throw new Error('not built yet');
}
