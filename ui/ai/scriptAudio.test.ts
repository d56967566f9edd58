import { describe, expect, it } from 'vitest';

import { normalizeScriptAudio } from './modelScript';

const bytesOf = async (blob: Blob) => [...new Uint8Array(await blob.arrayBuffer())];

describe('audio a request script gives back as a data URL', () => {
  it.each([
    ['base64', 'data:audio/wav;base64,/wAB', [0xff, 0x00, 0x01]],
    ['percent-encoded binary bytes', 'data:audio/wav,%FF%00%01RIFF', [0xff, 0x00, 0x01, 0x52, 0x49, 0x46, 0x46]],
    ['percent-encoded text with other characters as UTF-8', 'data:audio/wav,a%20é', [0x61, 0x20, 0xc3, 0xa9]],
    ['a lone percent sign kept as it is', 'data:audio/wav,5%', [0x35, 0x25]],
  ])('%s: decoded to the exact bytes', async (_what, url, want) => {
    const blob = await normalizeScriptAudio(url, 'wav');
    expect(blob.type).toBe('audio/wav');
    expect(await bytesOf(blob)).toEqual(want);
  });
});
