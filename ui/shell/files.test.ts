import { describe, expect, it, vi } from 'vitest';

import { openDownloadsWriter, saveToDownloads } from './files';

const SAVE_CHUNK_BYTES = 16;

type Sent = { bytes: Uint8Array; path: string; options: Record<string, unknown> };

// A stand-in host that keeps every write call and answers the first chunk with a session.
function installHost(answer: (sent: Sent, index: number) => unknown = (s) => (s.options.chunk === 'first' ? { session: 's1' } : null)) {
  const sent: Sent[] = [];
  const invoke = vi.fn(async (cmd: string, args: Uint8Array, options: { headers: Record<string, string> }) => {
    expect(cmd).toBe('plugin:fs|write_file');
    const call = { bytes: args.slice(), path: options.headers.path, options: JSON.parse(options.headers.options) };
    sent.push(call);
    return answer(call, sent.length - 1);
  });
  (globalThis as unknown as { window: unknown }).window = {
    __VELMORA_BRIDGE__: { invoke, transformCallback: () => 1, unregisterCallback: () => {}, metadata: { currentWindow: { label: 'main' } } },
    __VELMORA_SHELL__: true,
  };
  return sent;
}

function bytesOf(length: number) {
  return Uint8Array.from({ length }, (_, i) => (i * 7 + 3) & 0xff);
}

describe('saveToDownloads', () => {
  it.each([
    { size: 0, chunks: [undefined] },
    { size: SAVE_CHUNK_BYTES, chunks: [undefined] },
    { size: SAVE_CHUNK_BYTES + 1, chunks: ['first', 'last'] },
    { size: 3 * SAVE_CHUNK_BYTES + 5, chunks: ['first', 'next', 'next', 'last'] },
  ])('sends $size bytes as $chunks', async ({ size, chunks }) => {
    const sent = installHost();
    const bytes = bytesOf(size);
    await saveToDownloads('画布 1.zip', bytes, SAVE_CHUNK_BYTES);
    expect(sent.map((s) => s.options.chunk)).toEqual(chunks);
    // Every call names the same file in Downloads; later chunks carry the host's session.
    for (const s of sent) {
      expect(s.path).toBe(encodeURIComponent('画布 1.zip'));
      expect(s.options.baseDir).toBe(7);
      expect(s.options.session).toBe(s.options.chunk && s.options.chunk !== 'first' ? 's1' : undefined);
      expect(s.bytes.byteLength).toBeLessThanOrEqual(SAVE_CHUNK_BYTES);
    }
    const joined = new Uint8Array(size);
    let at = 0;
    for (const s of sent) joined.set(s.bytes, (at += s.bytes.byteLength) - s.bytes.byteLength);
    expect(at).toBe(size);
    expect(joined).toEqual(bytes);
  });

  it.each([
    { writes: [5, 5, 5, 1], chunks: [undefined] },
    { writes: [5, 5, 5, 1, 1], chunks: ['first', 'last'] },
    { writes: [3, 40, 2, 3], chunks: ['first', 'next', 'last'] },
    { writes: [32], chunks: ['first', 'last'] },
    { writes: [16, 16, 0], chunks: ['first', 'last'] },
  ])('a writer fed $writes bytes sends $chunks', async ({ writes, chunks }) => {
    const sent = installHost();
    const bytes = bytesOf(writes.reduce((a, b) => a + b, 0));
    const writer = openDownloadsWriter('a.zip', SAVE_CHUNK_BYTES);
    let at = 0;
    for (const n of writes) await writer.write(bytes.subarray(at, (at += n)));
    await writer.close();
    expect(sent.map((s) => s.options.chunk)).toEqual(chunks);
    expect(sent.every((s) => s.bytes.byteLength <= SAVE_CHUNK_BYTES)).toBe(true);
    const joined = new Uint8Array(bytes.byteLength);
    let put = 0;
    for (const s of sent) {
      joined.set(s.bytes, put);
      put += s.bytes.byteLength;
    }
    expect(joined).toEqual(bytes);
  });

  it('stops at the first refused chunk with the host text', async () => {
    const sent = installHost((s, i) => {
      if (i === 2) throw 'failed to write bytes to file at path: /d/x.zip with error: No space left on device';
      return s.options.chunk === 'first' ? { session: 's1' } : null;
    });
    await expect(saveToDownloads('x.zip', bytesOf(4 * SAVE_CHUNK_BYTES), SAVE_CHUNK_BYTES)).rejects.toBe(
      'failed to write bytes to file at path: /d/x.zip with error: No space left on device',
    );
    expect(sent).toHaveLength(3);
  });

  it('refuses to go on when the host gives no session', async () => {
    const sent = installHost(() => null);
    await expect(saveToDownloads('x.zip', bytesOf(SAVE_CHUNK_BYTES + 1), SAVE_CHUNK_BYTES)).rejects.toThrow('missing write session');
    expect(sent).toHaveLength(1);
  });
});
