// Server-sent event blocks of a streamed reply, decoded as UTF-8 across chunk edges.
import { createParser } from 'eventsource-parser';

/**
 * Calls `onBlock` with the data of every event block. `afterChunk` runs once the blocks of a
 * chunk are handled, so a remembered error can end the stream there. The last block is
 * delivered even without a blank line after it.
 */
export async function readEventBlocks(
  body: ReadableStream<Uint8Array>,
  onBlock: (data: string) => void,
  afterChunk: () => void = () => {},
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  const parser = createParser({ onEvent: (event) => onBlock(event.data) });
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.feed(decoder.decode(value, { stream: true }));
      afterChunk();
    }
    const rest = decoder.decode();
    if (rest) parser.feed(rest);
    // The parser only dispatches on a blank line; a final block may lack one.
    parser.feed('\n\n');
    afterChunk();
  } catch (error) {
    void reader.cancel().catch(() => {});
    throw error;
  } finally {
    reader.releaseLock();
  }
}

/** Parses one block's data; empty blocks and "[DONE]" give nothing. */
export function parseEventData(data: string): unknown {
  const text = data.trim();
  if (!text || text === '[DONE]') return undefined;
  return JSON.parse(text);
}
