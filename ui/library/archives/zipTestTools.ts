// Independent zip readers and writers for the archive tests: Python's zipfile and Info-ZIP.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const scratchDir = () => mkdtempSync(join(tmpdir(), 'velmora-zip-'));

export async function writeBlob(blob: Blob, name = 'archive.zip'): Promise<string> {
  const file = join(scratchDir(), name);
  writeFileSync(file, new Uint8Array(await blob.arrayBuffer()));
  return file;
}

export const fileBlob = (path: string) => new Blob([readFileSync(path)]);

const python = (script: string, args: string[]) => execFileSync('python3', ['-c', script, ...args], { encoding: 'utf8' });

export interface PythonReport {
  testzip: string | null;
  entries: Array<{ name: string; method: number; utf8: boolean; ascii: boolean }>;
  manifestKeys?: string[][];
  bom?: boolean;
}

/** What Python's zipfile makes of an archive; with a manifest name, the field order at each level. */
export async function pythonReport(blob: Blob, manifest?: string): Promise<PythonReport> {
  const file = await writeBlob(blob);
  const script = `
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = {"testzip": z.testzip(), "entries": [{"name": i.filename, "method": i.compress_type, "utf8": bool(i.flag_bits & 0x800), "ascii": i.filename.isascii()} for i in z.infolist()]}
if len(sys.argv) > 2:
    raw = z.read(sys.argv[2])
    out["bom"] = raw.startswith(b"\\xef\\xbb\\xbf")
    m = json.loads(raw.decode("utf-8"))
    keys = [list(m.keys())]
    lists = [m.get("projects") or [], m.get("files") or []]
    for p in m.get("projects") or []:
        keys.append(list(p.keys()))
        for f in p["files"]:
            keys.append(list(f.keys()))
    for f in m.get("files") or []:
        keys.append(list(f.keys()))
    out["manifestKeys"] = keys
print(json.dumps(out))
`;
  return JSON.parse(python(script, manifest ? [file, manifest] : [file])) as PythonReport;
}

/** `unzip -t` of the archive: its exit status and last line. */
export async function unzipTest(blob: Blob): Promise<string> {
  const file = await writeBlob(blob);
  return execFileSync('unzip', ['-t', file], { encoding: 'utf8' }).trim().split('\n').pop() ?? '';
}

/**
 * Rewrites an archive with Python: every entry deflated, or bzip2, or with every ZIP64 record
 * forced (the size limit lowered so that even small entries and the end record take them).
 */
export async function pythonRewrite(blob: Blob, mode: 'deflated' | 'zip64' | 'bzip2'): Promise<Blob> {
  const source = await writeBlob(blob, 'source.zip');
  const target = join(scratchDir(), 'rewritten.zip');
  const script = `
import sys, zipfile
mode = sys.argv[3]
if mode == "zip64":
    zipfile.ZIP64_LIMIT = 16
method = {"deflated": zipfile.ZIP_DEFLATED, "zip64": zipfile.ZIP_STORED, "bzip2": zipfile.ZIP_BZIP2}[mode]
src = zipfile.ZipFile(sys.argv[1])
with zipfile.ZipFile(sys.argv[2], "w", compression=method) as out:
    for info in src.infolist():
        data = src.read(info.filename)
        entry = zipfile.ZipInfo(info.filename, date_time=info.date_time)
        entry.compress_type = method
        with out.open(entry, "w", force_zip64=(mode == "zip64")) as w:
            w.write(data)
`;
  python(script, [source, target, mode]);
  return fileBlob(target);
}

/** Unpacks an archive with Info-ZIP and packs the folder again with \`zip -r\` (deflated). */
export async function infoZipRepack(blob: Blob): Promise<Blob> {
  const source = await writeBlob(blob, 'source.zip');
  const dir = scratchDir();
  execFileSync('unzip', ['-q', source, '-d', join(dir, 'unpacked')]);
  execFileSync('zip', ['-q', '-r', join(dir, 'repacked.zip'), '.'], { cwd: join(dir, 'unpacked') });
  return fileBlob(join(dir, 'repacked.zip'));
}

/** Offsets of an entry's central and local headers, found by walking the archive's central directory. */
export function headersOf(bytes: Uint8Array, name: string): { central: number; local: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const encoded = new TextEncoder().encode(name);
  for (let at = 0; at + 46 <= bytes.length; at += 1) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const length = view.getUint16(at + 28, true);
    const found = bytes.subarray(at + 46, at + 46 + length);
    if (found.length === encoded.length && found.every((b, i) => b === encoded[i])) return { central: at, local: view.getUint32(at + 42, true) };
  }
  throw new Error(`no entry ${name}`);
}

/** A copy of the archive with one 32-bit field of an entry's central header changed (16 CRC, 20 compressed, 24 size). */
export async function patchCentral(blob: Blob, name: string, field: 16 | 20 | 24, value: (old: number) => number): Promise<Blob> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const { central } = headersOf(bytes, name);
  const view = new DataView(bytes.buffer);
  view.setUint32(central + field, value(view.getUint32(central + field, true)) >>> 0, true);
  return new Blob([bytes]);
}

/** The compression method of every entry, as Python reads it. */
export async function pythonMethods(blob: Blob): Promise<number[]> {
  return (await pythonReport(blob)).entries.map((e) => e.method);
}

export interface LocalHeader {
  name: string;
  flags: number;
  crc: number;
  compressedSize: number;
  size: number;
  /** The same three fields as the central directory gives them. */
  central: { crc: number; compressedSize: number; size: number };
}

/** Every entry's local header beside its central one, walking the central directory from its end record. */
export function localHeaders(bytes: Uint8Array): LocalHeader[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = bytes.length - 22;
  while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) end -= 1;
  if (end < 0) throw new Error('no end record');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const out: LocalHeader[] = [];
  for (let i = 0; i < count; i += 1) {
    const nameLength = view.getUint16(at + 28, true);
    const local = view.getUint32(at + 42, true);
    if (view.getUint32(local, true) !== 0x04034b50) throw new Error('no local header');
    out.push({
      name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: view.getUint16(local + 6, true),
      crc: view.getUint32(local + 14, true),
      compressedSize: view.getUint32(local + 18, true),
      size: view.getUint32(local + 22, true),
      central: { crc: view.getUint32(at + 16, true), compressedSize: view.getUint32(at + 20, true), size: view.getUint32(at + 24, true) },
    });
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return out;
}

/** Info-ZIP's `funzip`, which reads the first entry from its local header alone: its exit status and the bytes it gave. */
export async function funzipFirst(blob: Blob): Promise<{ status: number; bytes: number; stderr: string }> {
  const file = await writeBlob(blob);
  const run = spawnSync('funzip', [], { input: readFileSync(file), maxBuffer: 1024 ** 3 });
  return { status: run.status ?? -1, bytes: run.stdout?.length ?? 0, stderr: String(run.stderr ?? '') };
}
