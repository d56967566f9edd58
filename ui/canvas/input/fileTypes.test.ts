import { describe, expect, it } from 'vitest';

import { fileNameFromPath, isAudioFile, mediaKindOf, mimeTypeFromFileName } from './fileTypes';

describe('file types', () => {
  it.each([
    ['CLIP.MOV', 'video/quicktime'],
    ['voice.oga', 'audio/ogg'],
    ['.oga', 'audio/ogg'],
    ['photo.final.JPEG', 'image/jpeg'],
    ['README', 'application/octet-stream'],
    ['notes.txt', 'application/octet-stream'],
    ['archive.tar.gz', 'application/octet-stream'],
    ['trailing.', 'application/octet-stream'],
  ])('mimeTypeFromFileName(%j) is %s', (name, type) => {
    expect(mimeTypeFromFileName(name)).toBe(type);
  });

  it.each<[string, string, string | undefined]>([
    ['a.png', 'image/png', 'image'],
    ['a.webm', 'video/webm', 'video'],
    ['a.WAV', '', 'audio'],
    ['a.ogg', 'video/ogg', 'audio'],
    ['a.bin', 'audio/x-custom', 'audio'],
    ['a.txt', 'text/plain', undefined],
    ['a', '', undefined],
  ])('%s typed %j is placed as %s', (name, type, kind) => {
    expect(mediaKindOf({ name, type })).toBe(kind);
    expect(isAudioFile({ name, type })).toBe(kind === 'audio');
  });

  it.each([
    ['/home/u/desk/图 1.png', '图 1.png'],
    ['C:\\Users\\u\\clip.mov', 'clip.mov'],
    ['/home/u/dir/', 'dropped-file'],
  ])('names the file of %s %s', (path, name) => {
    expect(fileNameFromPath(path)).toBe(name);
  });
});
