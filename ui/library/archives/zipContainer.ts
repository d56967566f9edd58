// Zip archives: written stored (no compression) by fflate; read through the central directory so
// that sizes are checked before anything is inflated, CRC-32s are checked, and only the entries
// asked for are inflated. fflate's own reader neither checks CRCs nor notices an entry that
// inflates past its declared size, and allocates whatever an entry declares.
import { inflateSync, strFromU8, Zip, ZipPassThrough } from 'fflate';

export interface ZipEntry {
  name: string;
  data: string | Blob | Uint8Array;
}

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

const encoder = new TextEncoder();

/** How much of a blob is read at a time while an archive is written. */
export const ZIP_READ_BYTES = 4 * 1024 * 1024;

/** Where an archive goes as it is written; each chunk is handed over once and may be kept. */
export type ZipSink = (chunk: Uint8Array) => Promise<void> | void;

async function* entryChunks(data: ZipEntry['data']): AsyncGenerator<Uint8Array> {
  if (typeof data === 'string') yield encoder.encode(data);
  else if (data instanceof Uint8Array) yield data;
  else for (let at = 0; at < data.size; at += ZIP_READ_BYTES) yield new Uint8Array(await data.slice(at, at + ZIP_READ_BYTES).arrayBuffer());
}

/**
 * Writes the archive of the entries, every one stored, a piece at a time: a blob is read in
 * slices and each slice goes to the sink before the next is read, so a large export never holds
 * more than a slice beside what the sink keeps. A later entry of the same name replaces an
 * earlier one.
 */
export async function writeZip(entries: readonly ZipEntry[], sink: ZipSink): Promise<void> {
  const last = new Map<string, number>();
  entries.forEach((e, i) => last.set(e.name, i));
  let out: Uint8Array[] = [];
  let failure: Error | null = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else out.push(chunk);
  });
  const drain = async () => {
    if (failure) throw failure;
    const ready = out;
    out = [];
    for (const chunk of ready) await sink(chunk);
  };
  for (const [i, entry] of entries.entries()) {
    if (last.get(entry.name) !== i) continue;
    const file = new ZipPassThrough(entry.name);
    zip.add(file);
    let pending: Uint8Array | null = null;
    for await (const chunk of entryChunks(entry.data)) {
      if (pending) file.push(pending);
      pending = chunk;
      await drain();
    }
    file.push(pending ?? new Uint8Array(0), true);
    await drain();
  }
  zip.end();
  await drain();
}

/** The archive of the entries as one blob (see `writeZip`). */
export async function buildZip(entries: readonly ZipEntry[]): Promise<Blob> {
  const parts: Uint8Array<ArrayBuffer>[] = [];
  await writeZip(entries, (chunk) => {
    parts.push(chunk as Uint8Array<ArrayBuffer>);
  });
  return new Blob(parts, { type: 'application/zip' });
}

// ---- reading ----

const crcTable = (() => {
  const table = new Int32Array(256);
  for (let i = 0; i < 256; i += 1) {
    let c = i;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[i] = c;
  }
  return table;
})();

/** CRC-32 as zip uses it (fflate keeps its own private). */
export function crc32(data: Uint8Array): number {
  let c = -1;
  for (let i = 0; i < data.length; i += 1) c = crcTable[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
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
  /** Refuses the named entries when their declared sizes pass the limits. */
  checkSizes(names: Iterable<string>): void;
  /** The entry's bytes, checked against its declared size and CRC-32. */
  read(name: string): Uint8Array;
}

export function openZip(bytes: Uint8Array): OpenedZip {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const byName = new Map<string, CentralEntry>();
  for (const entry of readCentralDirectory(view)) byName.set(entry.name, entry);

  function checkSizes(names: Iterable<string>): void {
    let total = 0;
    for (const name of new Set(names)) total += byName.get(name)?.size ?? 0;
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
