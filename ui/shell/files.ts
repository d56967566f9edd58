// Saving into the user's Downloads folder and reading files dropped on the window.
import { invoke } from './bridge';

const BASE_DIR_DOWNLOADS = 7;

/** Writes `bytes` as `fileName` directly inside Downloads; a file of that name is replaced. */
export function saveToDownloads(fileName: string, bytes: Uint8Array): Promise<void> {
  return invoke<void>('plugin:fs|write_file', bytes, {
    headers: { path: encodeURIComponent(fileName), options: JSON.stringify({ baseDir: BASE_DIR_DOWNLOADS }) },
  });
}

/** The bytes of a file the user dropped on the window during this run. */
export async function readFileByPath(path: string): Promise<Uint8Array> {
  const reply = await invoke<ArrayBuffer | number[]>('plugin:fs|read_file', { path });
  return reply instanceof ArrayBuffer ? new Uint8Array(reply) : Uint8Array.from(reply);
}
