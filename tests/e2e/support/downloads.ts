// Files the page puts into the profile's Downloads folder, as the test reads them back.
import { existsSync, readFileSync } from 'node:fs';

/**
 * True once the file is a whole zip archive: it ends with the end-of-central-directory record
 * (the page writes no comment), whose directory ends right before it. A file the host is still
 * writing ends elsewhere.
 */
export function isWholeZip(file: string): boolean {
  if (!existsSync(file)) return false;
  const bytes = readFileSync(file);
  const end = bytes.length - 22;
  if (end < 0 || bytes.readUInt32LE(end) !== 0x06054b50) return false;
  return bytes.readUInt32LE(end + 16) + bytes.readUInt32LE(end + 12) === end;
}
