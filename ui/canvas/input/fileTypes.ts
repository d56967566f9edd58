// What kind of medium a file is. Files dropped on the window arrive without a type, so their
// type comes from the name.
const typesByExtension: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
  bmp: 'image/bmp',
  avif: 'image/avif',
  mp4: 'video/mp4',
  webm: 'video/webm',
  mov: 'video/quicktime',
  m4v: 'video/x-m4v',
  avi: 'video/x-msvideo',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  m4a: 'audio/mp4',
  aac: 'audio/aac',
  ogg: 'audio/ogg',
  oga: 'audio/ogg',
  flac: 'audio/flac',
};

export function mimeTypeFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return 'application/octet-stream';
  return typesByExtension[name.slice(dot + 1).toLowerCase()] ?? 'application/octet-stream';
}

const audioExtensions = ['.mp3', '.wav', '.m4a', '.aac', '.ogg', '.oga', '.flac'];

export function isAudioFile(file: { name: string; type: string }): boolean {
  if (file.type.startsWith('audio/')) return true;
  const name = file.name.toLowerCase();
  return audioExtensions.some((ext) => name.endsWith(ext));
}

export type MediaFileKind = 'image' | 'video' | 'audio';

/** How a file is placed on the canvas, or undefined when it is no medium. */
export function mediaKindOf(file: { name: string; type: string }): MediaFileKind | undefined {
  if (isAudioFile(file)) return 'audio';
  if (file.type.startsWith('video/')) return 'video';
  if (file.type.startsWith('image/')) return 'image';
  return undefined;
}

export function mediaFilesOf<F extends { name: string; type: string }>(files: Iterable<F> | ArrayLike<F> | null | undefined): F[] {
  return files ? Array.from(files as ArrayLike<F>).filter((f) => mediaKindOf(f) !== undefined) : [];
}

/** The last segment of a path, either separator. */
export function fileNameFromPath(path: string): string {
  const name = path.split(/[\\/]/).pop();
  return name || 'dropped-file';
}

/** What the hidden file input offers. */
export const uploadAccept = 'image/*,video/*,audio/*,.mp3,.wav,.m4a,.aac,.ogg,.flac';

/** Diagonal step between files placed together, in world units. */
export const placementStep = 40;
