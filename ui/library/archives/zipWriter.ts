// Writing zip archives, every entry stored (no compression), a piece at a time. Each entry's
// CRC-32 and sizes stand in its local header, as strict readers (funzip, Java's
// ZipInputStream) need: fflate's streaming writer can only put them in a data descriptor after
// the data, so the container is written here. A blob of up to `ZIP_HOLD_BYTES` is read once
// and held until its header is out; a larger one is read twice in slices, once for its CRC and
// once to write it, so memory stays bounded whatever the entry's size.
import { crc32Update } from './crc32';

export interface ZipEntry {
  name: string;
  data: string | Blob | Uint8Array;
}

/** How much of a blob is read at a time while an archive is written. */
export const ZIP_READ_BYTES = 4 * 1024 * 1024;

/** Entries up to this size are read once and held while their header is written. */
export const ZIP_HOLD_BYTES = 16 * 1024 * 1024;

/** Where an archive goes as it is written; each chunk is handed over once and may be kept. */
export type ZipSink = (chunk: Uint8Array) => Promise<void> | void;

const encoder = new TextEncoder();
const u32Max = 0xffffffff;

async function* entryChunks(data: Blob | Uint8Array): AsyncGenerator<Uint8Array> {
  if (data instanceof Uint8Array) yield data;
  else for (let at = 0; at < data.size; at += ZIP_READ_BYTES) yield new Uint8Array(await data.slice(at, at + ZIP_READ_BYTES).arrayBuffer());
}

async function crcOf(data: Blob | Uint8Array): Promise<number> {
  let crc = 0;
  for await (const chunk of entryChunks(data)) crc = crc32Update(crc, chunk);
  return crc;
}

/** MS-DOS date and time (local, two-second steps), held to the years the format can say. */
function dosTime(date: Date): number {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107) - 1980;
  return ((year << 25) | ((date.getMonth() + 1) << 21) | (date.getDate() << 16) | (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1)) >>> 0;
}

interface Written {
  name: Uint8Array;
  utf8: boolean;
  crc: number;
  size: number;
  offset: number;
}

class Bytes {
  readonly bytes: Uint8Array;
  private readonly view: DataView;
  private at = 0;
  constructor(length: number) {
    this.bytes = new Uint8Array(length);
    this.view = new DataView(this.bytes.buffer);
  }
  u16(value: number) {
    this.view.setUint16(this.at, value, true);
    this.at += 2;
    return this;
  }
  u32(value: number) {
    this.view.setUint32(this.at, value >>> 0, true);
    this.at += 4;
    return this;
  }
  u64(value: number) {
    this.view.setBigUint64(this.at, BigInt(value), true);
    this.at += 8;
    return this;
  }
  raw(data: Uint8Array) {
    this.bytes.set(data, this.at);
    this.at += data.length;
    return this;
  }
}

export interface ZipWriteOptions {
  /** Sizes and offsets from this on take ZIP64 fields (lowered only by tests). */
  zip64From?: number;
  /** Blobs up to this size are read once and held (lowered only by tests). */
  holdUpTo?: number;
  mtime?: Date;
}

/**
 * Writes the archive of the entries: for each entry its local header (with CRC-32 and sizes),
 * then its bytes, each chunk going to the sink before the next is read; then the central
 * directory. ZIP64 fields appear only where a size or an offset needs them. A later entry of
 * the same name replaces an earlier one.
 */
export async function writeZip(entries: readonly ZipEntry[], sink: ZipSink, options: ZipWriteOptions = {}): Promise<void> {
  const wide = options.zip64From ?? u32Max;
  const holdUpTo = options.holdUpTo ?? ZIP_HOLD_BYTES;
  const time = dosTime(options.mtime ?? new Date());
  const last = new Map<string, number>();
  entries.forEach((e, i) => last.set(e.name, i));
  const written: Written[] = [];
  let offset = 0;
  const emit = async (chunk: Uint8Array) => {
    offset += chunk.length;
    await sink(chunk);
  };

  for (const [i, entry] of entries.entries()) {
    if (last.get(entry.name) !== i) continue;
    const data = typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data;
    const size = data instanceof Uint8Array ? data.length : data.size;
    const name = encoder.encode(entry.name);
    if (name.length > 0xffff) throw new Error(`zip entry name too long: ${entry.name.slice(0, 40)}…`);
    // A small entry's bytes are kept from its CRC pass; a large one is read again to be written.
    let held: Uint8Array[] | null = null;
    let crc = 0;
    if (data instanceof Uint8Array || size <= holdUpTo) {
      held = [];
      for await (const chunk of entryChunks(data)) {
        held.push(chunk);
        crc = crc32Update(crc, chunk);
      }
    } else {
      crc = await crcOf(data);
    }
    const record: Written = { name, utf8: /[^\x00-\x7f]/.test(entry.name), crc, size, offset };
    const big = size >= wide;
    const header = new Bytes(30 + name.length + (big ? 20 : 0))
      .u32(0x04034b50)
      .u16(big ? 45 : 20)
      .u16(record.utf8 ? 0x800 : 0)
      .u16(0)
      .u32(time)
      .u32(record.crc)
      .u32(big ? u32Max : size)
      .u32(big ? u32Max : size)
      .u16(name.length)
      .u16(big ? 20 : 0)
      .raw(name);
    if (big) header.u16(1).u16(16).u64(size).u64(size);
    await emit(header.bytes);
    if (held) for (const chunk of held) await emit(chunk);
    else for await (const chunk of entryChunks(data)) await emit(chunk);
    written.push(record);
  }

  const directoryStart = offset;
  for (const w of written) {
    const sizes = w.size >= wide;
    const far = w.offset >= wide;
    const extra = (sizes ? 16 : 0) + (far ? 8 : 0);
    const central = new Bytes(46 + w.name.length + (extra ? extra + 4 : 0))
      .u32(0x02014b50)
      .u16(extra ? 45 : 20)
      .u16(extra ? 45 : 20)
      .u16(w.utf8 ? 0x800 : 0)
      .u16(0)
      .u32(time)
      .u32(w.crc)
      .u32(sizes ? u32Max : w.size)
      .u32(sizes ? u32Max : w.size)
      .u16(w.name.length)
      .u16(extra ? extra + 4 : 0)
      .u16(0)
      .u16(0)
      .u16(0)
      .u32(0)
      .u32(far ? u32Max : w.offset)
      .raw(w.name);
    if (extra) {
      central.u16(1).u16(extra);
      if (sizes) central.u64(w.size).u64(w.size);
      if (far) central.u64(w.offset);
    }
    await emit(central.bytes);
  }
  const directorySize = offset - directoryStart;
  const count = written.length;
  if (count >= 0xffff || directoryStart >= wide || directorySize >= wide) {
    const recordAt = offset;
    await emit(
      new Bytes(56 + 20)
        .u32(0x06064b50)
        .u64(44)
        .u16(45)
        .u16(45)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directorySize)
        .u64(directoryStart)
        .u32(0x07064b50)
        .u32(0)
        .u64(recordAt)
        .u32(1).bytes,
    );
  }
  const capped = (n: number, max: number) => (n >= max || count >= 0xffff || directoryStart >= wide || directorySize >= wide ? max : n);
  await emit(
    new Bytes(22)
      .u32(0x06054b50)
      .u16(0)
      .u16(0)
      .u16(capped(count, 0xffff))
      .u16(capped(count, 0xffff))
      .u32(capped(directorySize, u32Max))
      .u32(capped(directoryStart, u32Max))
      .u16(0).bytes,
  );
}

/** The archive of the entries as one blob (see `writeZip`). */
export async function buildZip(entries: readonly ZipEntry[], options?: ZipWriteOptions): Promise<Blob> {
  const parts: Uint8Array<ArrayBuffer>[] = [];
  await writeZip(
    entries,
    (chunk) => {
      parts.push(chunk as Uint8Array<ArrayBuffer>);
    },
    options,
  );
  return new Blob(parts, { type: 'application/zip' });
}
