// Reading zip archives through the central directory, so that sizes are checked before
// anything is inflated, CRC-32s are checked, and only the entries asked for are inflated.
// fflate's own reader neither checks CRCs nor notices an entry that inflates past its declared
// size, and allocates whatever an entry declares. Writing is in zipWriter.ts.
import { inflateSync, strFromU8 } from 'fflate';

import { crc32 } from './crc32';

/** Declared sizes an archive may reach in all before anything is inflated. */
export const zipLimits = {
  /** Never more than this in all. */
  maxTotalBytes: 4 * 1024 ** 3,
  /** Up to this much is accepted whatever the archive's size... */
  freeBytes: 64 * 1024 ** 2,
  /** ...beyond it, at most this many times the archive's own size. */
  maxRatio: 200,
};

export class ZipFormatError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ZipFormatError';
  }
}

interface CentralEntry {
  name: string;
  method: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

const u16 = (d: DataView, at: number) => d.getUint16(at, true);
const u32 = (d: DataView, at: number) => d.getUint32(at, true);
function u64(d: DataView, at: number): number {
  const value = d.getBigUint64(at, true);
  if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw new ZipFormatError('invalid zip data');
  return Number(value);
}

function inBounds(d: DataView, at: number, length: number): void {
  if (at < 0 || length < 0 || at + length > d.byteLength) throw new ZipFormatError('invalid zip data');
}

function findEndRecord(d: DataView): number {
  const last = d.byteLength - 22;
  for (let at = last; at >= 0 && last - at <= 0xffff; at -= 1) {
    if (u32(d, at) === 0x06054b50) return at;
  }
  throw new ZipFormatError('invalid zip data');
}

function readCentralDirectory(d: DataView): CentralEntry[] {
  const end = findEndRecord(d);
  let count = u16(d, end + 10);
  let offset = u32(d, end + 16);
  if (end >= 20 && u32(d, end - 20) === 0x07064b50) {
    const record = u64(d, end - 12);
    inBounds(d, record, 56);
    if (u32(d, record) !== 0x06064b50) throw new ZipFormatError('invalid zip data');
    count = u64(d, record + 32);
    offset = u64(d, record + 48);
  }
  const entries: CentralEntry[] = [];
  let at = offset;
  for (let i = 0; i < count; i += 1) {
    inBounds(d, at, 46);
    if (u32(d, at) !== 0x02014b50) throw new ZipFormatError('invalid zip data');
    const flags = u16(d, at + 8);
    const nameLength = u16(d, at + 28);
    const extraLength = u16(d, at + 30);
    const commentLength = u16(d, at + 32);
    inBounds(d, at + 46, nameLength + extraLength + commentLength);
    const nameBytes = new Uint8Array(d.buffer, d.byteOffset + at + 46, nameLength);
    const entry: CentralEntry = {
      name: strFromU8(nameBytes, !(flags & 0x800)),
      method: u16(d, at + 10),
      crc: u32(d, at + 16),
      compressedSize: u32(d, at + 20),
      size: u32(d, at + 24),
      localOffset: u32(d, at + 42),
    };
    readZip64Extra(d, at + 46 + nameLength, extraLength, entry);
    entries.push(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/** Sizes and offset held as 0xFFFFFFFF come from the ZIP64 extra field, in that order. */
function readZip64Extra(d: DataView, start: number, length: number, entry: CentralEntry): void {
  const wide = 0xffffffff;
  if (entry.size !== wide && entry.compressedSize !== wide && entry.localOffset !== wide) return;
  for (let at = start; at + 4 <= start + length; at += 4 + u16(d, at + 2)) {
    if (u16(d, at) !== 1) continue;
    let field = at + 4;
    const take = () => {
      inBounds(d, field, 8);
      const value = u64(d, field);
      field += 8;
      return value;
    };
    if (entry.size === wide) entry.size = take();
    if (entry.compressedSize === wide) entry.compressedSize = take();
    if (entry.localOffset === wide) entry.localOffset = take();
    return;
  }
  throw new ZipFormatError('invalid zip data');
}

/** An archive whose directory has been read; entries are inflated only when asked for. */
export interface OpenedZip {
  readonly names: readonly string[];
  has(name: string): boolean;
  /** Refuses the named entries when their declared sizes, each counted as often as named, pass the limits. */
  checkSizes(names: Iterable<string>): void;
  /** The entry's bytes, checked against its declared size and CRC-32. */
  read(name: string): Uint8Array;
}

export function openZip(bytes: Uint8Array): OpenedZip {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const byName = new Map<string, CentralEntry>();
  for (const entry of readCentralDirectory(view)) byName.set(entry.name, entry);

  // Counted as often as named: one entry stored under several keys is written that many times.
  function checkSizes(names: Iterable<string>): void {
    let total = 0;
    for (const name of names) total += byName.get(name)?.size ?? 0;
    const allowed = Math.min(zipLimits.maxTotalBytes, Math.max(zipLimits.freeBytes, bytes.byteLength * zipLimits.maxRatio));
    if (total > allowed) throw new ZipFormatError(`archive entries too large: ${total} bytes declared`);
  }

  function read(name: string): Uint8Array {
    const entry = byName.get(name);
    if (!entry) throw new ZipFormatError(`missing ${name}`);
    const local = entry.localOffset;
    inBounds(view, local, 30);
    if (u32(view, local) !== 0x04034b50) throw new ZipFormatError('invalid zip data');
    const start = local + 30 + u16(view, local + 26) + u16(view, local + 28);
    inBounds(view, start, entry.compressedSize);
    const raw = bytes.subarray(start, start + entry.compressedSize);
    let data: Uint8Array;
    if (entry.method === 0) {
      if (entry.compressedSize !== entry.size) throw new ZipFormatError(`entry ${name} does not match its declared size`);
      data = raw;
    } else if (entry.method === 8) {
      // One byte of room shows an entry that would inflate past what it declared.
      let out: Uint8Array;
      try {
        out = inflateSync(raw, { out: new Uint8Array(entry.size + 1) });
      } catch {
        throw new ZipFormatError(`entry ${name} does not match its declared size`);
      }
      if (out.length !== entry.size) throw new ZipFormatError(`entry ${name} does not match its declared size`);
      data = out;
    } else {
      throw new ZipFormatError(`unknown compression type ${entry.method}`);
    }
    if (crc32(data) !== entry.crc) throw new ZipFormatError(`entry ${name} is damaged (CRC-32)`);
    return data;
  }

  return { names: [...byName.keys()], has: (name) => byName.has(name), checkSizes, read };
}

export async function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

/** Every entry of the archive, by name, as an untyped blob. */
export async function readZip(blob: Blob): Promise<Map<string, Blob>> {
  const zip = openZip(await blobBytes(blob));
  zip.checkSizes(zip.names);
  const out = new Map<string, Blob>();
  for (const name of zip.names) out.set(name, new Blob([zip.read(name) as Uint8Array<ArrayBuffer>]));
  return out;
}
