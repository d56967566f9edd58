// File and entry names for archives and downloads.

/** Backslash, slash, colon, asterisk, question mark, quotation mark, angle brackets and bar become "_"; nothing is trimmed. */
export function sanitizeZipName(text: string): string {
  return text.replace(/[\\/:*?"<>|]/g, '_');
}

/** A name safe for the Downloads folder; blank becomes "asset". */
export function sanitizeFileName(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').trim() || 'asset';
}

type ExtensionRule = readonly [tests: readonly string[], extension: string];

const image: ExtensionRule[] = [
  [['png'], 'png'],
  [['jpeg'], 'jpg'],
  [['webp'], 'webp'],
  [['gif'], 'gif'],
];
const video: ExtensionRule[] = [
  [['mp4'], 'mp4'],
  [['webm'], 'webm'],
];
const mp3: ExtensionRule = [['mpeg', 'mp3'], 'mp3'];
const wav: ExtensionRule = [['wav'], 'wav'];

const assetRules: readonly ExtensionRule[] = [...image, ...video];
const projectRules: readonly ExtensionRule[] = [...image, ...video, mp3, wav, [['ogg'], 'ogg']];
const webdavRules: readonly ExtensionRule[] = [...image, ...video, wav, mp3];

function firstMatch(rules: readonly ExtensionRule[], mimeType: string): string | undefined {
  return rules.find(([tests]) => tests.some((test) => mimeType.includes(test)))?.[1];
}

/** Asset archives: by MIME type, else png for an image asset, else bin. */
export function assetFileExtension(mimeType: string, kind: string): string {
  return firstMatch(assetRules, mimeType) ?? (kind === 'image' ? 'png' : 'bin');
}

/** Project and element archives: by MIME type, else png for an image key, else bin. */
export function projectFileExtension(mimeType: string, storageKey = ''): string {
  return firstMatch(projectRules, mimeType) ?? (storageKey.startsWith('image:') ? 'png' : 'bin');
}

/** Files kept on a WebDAV share (no ogg there). */
export function webdavFileExtension(mimeType: string, storageKey = ''): string {
  return firstMatch(webdavRules, mimeType) ?? (storageKey.startsWith('image:') ? 'png' : 'bin');
}

/** Hands out "<base>.<ext>", then "<base>-1.<ext>", "<base>-2.<ext>"… while a name is taken. */
export function createNameReserver() {
  const taken = new Set<string>();
  return (base: string, extension: string): string => {
    let name = `${base}.${extension}`;
    for (let n = 1; taken.has(name); n += 1) name = `${base}-${n}.${extension}`;
    taken.add(name);
    return name;
  };
}
