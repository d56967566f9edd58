// Saving into the user's Downloads folder and reading files dropped on the window.
import { invoke } from './bridge';

const BASE_DIR_DOWNLOADS = 7;

/**
 * Size of one call of a large save. The web view carries one big request body far more slowly
 * per byte than several of this size.
 */
export const SAVE_CHUNK_BYTES = 4 * 1024 * 1024;

function write(fileName: string, bytes: Uint8Array, options: Record<string, unknown>) {
  return invoke<{ session?: string } | null>('plugin:fs|write_file', bytes, {
    headers: { path: encodeURIComponent(fileName), options: JSON.stringify({ baseDir: BASE_DIR_DOWNLOADS, ...options }) },
  });
}

/**
 * Writes `bytes` as `fileName` directly inside Downloads; a file of that name is replaced whole.
 * A large file goes in chunks into a temporary file the host moves into place after the last,
 * so a failed save leaves nothing under the name.
 */
export async function saveToDownloads(fileName: string, bytes: Uint8Array, chunkBytes = SAVE_CHUNK_BYTES): Promise<void> {
  if (bytes.byteLength <= chunkBytes) {
    await write(fileName, bytes, {});
    return;
  }
  const begun = await write(fileName, bytes.subarray(0, chunkBytes), { chunk: 'first' });
  const session = begun?.session;
  if (typeof session !== 'string') throw new Error('missing write session');
  for (let at = chunkBytes; at < bytes.byteLength; at += chunkBytes) {
    const end = Math.min(at + chunkBytes, bytes.byteLength);
    await write(fileName, bytes.subarray(at, end), { chunk: end === bytes.byteLength ? 'last' : 'next', session });
  }
}

/** The bytes of a file the user dropped on the window during this run. */
export async function readFileByPath(path: string): Promise<Uint8Array> {
  const reply = await invoke<ArrayBuffer | number[]>('plugin:fs|read_file', { path });
  return reply instanceof ArrayBuffer ? new Uint8Array(reply) : Uint8Array.from(reply);
}
