import type { AiConfig } from './types';
import type { ChatMessage, SignalOption } from './requestTypes';

export async function generateText(
  _config: AiConfig,
  _messages: ChatMessage[],
  _onDelta: (textSoFar: string) => void,
  _options?: SignalOption,
): Promise<string> {
  throw new Error('not built yet');
}
