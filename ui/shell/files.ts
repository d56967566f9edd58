// Saving into the user's Downloads folder and reading files dropped on the window.
import { invoke } from './bridge';

const BASE_DIR_DOWNLOADS = 7;

/**
 * Size of one call of a large save. The web view carries one big request body far more slowly
 * per byte than several of this size.
 */
export const SAVE_CHUNK_BYTES = 4 * 1024 * 1024;

/** Where the host put a saved file. */
export interface SavedPlace {
  folder: string;
  name: string;
}

function write(fileName: string, bytes: Uint8Array, options: Record<string, unknown>) {
  return invoke<{ session?: string; folder?: string; name?: string } | null>('plugin:fs|write_file', bytes, {
    headers: { path: encodeURIComponent(fileName), options: JSON.stringify({ baseDir: BASE_DIR_DOWNLOADS, ...options }) },
  });
}

/** A file being written into Downloads, a piece at a time. */
export interface DownloadsWriter {
  /** Takes the next bytes (they may be kept until sent). */
  write(bytes: Uint8Array): Promise<void>;
  /** Sends what is left and puts the file in place; says where. */
  close(): Promise<SavedPlace | null>;
}

/**
 * Writes `fileName` directly inside Downloads; a file of that name is replaced whole. Up to a
 * chunk it goes in one call; beyond, in chunks into a temporary file the host moves into place
 * after the last, so a failed save leaves nothing under the name. One chunk is held back so the
 * last call can say it is the last.
 */
export function openDownloadsWriter(fileName: string, chunkBytes = SAVE_CHUNK_BYTES): DownloadsWriter {
  let held: Uint8Array[] = [];
  let heldBytes = 0;
  let session: string | null = null;
  const take = (): Uint8Array => {
    const joined = held.length === 1 ? held[0] : new Uint8Array(heldBytes);
    if (held.length > 1) {
      let at = 0;
      for (const part of held) {
        joined.set(part, at);
        at += part.byteLength;
      }
    }
    held = [];
    heldBytes = 0;
    return joined;
  };
  const placed = (reply: { folder?: string; name?: string } | null): SavedPlace | null =>
    typeof reply?.folder === 'string' && typeof reply.name === 'string' ? { folder: reply.folder, name: reply.name } : null;
  const send = async (bytes: Uint8Array, last: boolean): Promise<SavedPlace | null> => {
    if (session === null && last) return placed(await write(fileName, bytes, {}));
    if (session === null) {
      const begun = await write(fileName, bytes, { chunk: 'first' });
      if (typeof begun?.session !== 'string') throw new Error('missing write session');
      session = begun.session;
      return null;
    }
    return placed(await write(fileName, bytes, { chunk: last ? 'last' : 'next', session }));
  };
  return {
    async write(bytes) {
      for (let at = 0; at < bytes.byteLength; ) {
        // A full chunk goes only once more bytes follow it.
        if (heldBytes === chunkBytes) await send(take(), false);
        const piece = bytes.subarray(at, at + chunkBytes - heldBytes);
        held.push(piece);
        heldBytes += piece.byteLength;
        at += piece.byteLength;
      }
    },
    close: () => send(take(), true),
  };
}

/** Writes `bytes` as `fileName` directly inside Downloads (see `openDownloadsWriter`). */
export async function saveToDownloads(fileName: string, bytes: Uint8Array, chunkBytes = SAVE_CHUNK_BYTES): Promise<void> {
  const writer = openDownloadsWriter(fileName, chunkBytes);
  await writer.write(bytes);
  await writer.close();
}

/** The bytes of a file the user dropped on the window during this run. */
export async function readFileByPath(path: string): Promise<Uint8Array> {
  const reply = await invoke<ArrayBuffer | number[]>('plugin:fs|read_file', { path });
  return reply instanceof ArrayBuffer ? new Uint8Array(reply) : Uint8Array.from(reply);
}
