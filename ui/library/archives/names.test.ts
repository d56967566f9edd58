import { describe, expect, it } from 'vitest';

import { assetFileExtension, projectFileExtension, sanitizeFileName, sanitizeZipName, webdavFileExtension } from './names';

describe('names', () => {
  it.each([
    ['  ', 'asset'],
    ['a:b?.png', 'a_b_.png'],
    [' <a>|"b"\\c/d*\u0001.txt ', '_a___b__c_d__.txt'],
    ['画布 1.zip', '画布 1.zip'],
  ])('sanitizeFileName(%j) = %j', (input, output) => expect(sanitizeFileName(input)).toBe(output));

  it.each([
    ['image:abc', 'image_abc'],
    ['a/b', 'a_b'],
    [' \\:*?"<>| ', ' ________ '],
  ])('sanitizeZipName(%j) = %j', (input, output) => expect(sanitizeZipName(input)).toBe(output));

  // [mime, asset (image kind), asset (video kind), project (image key), project (file key), webdav (image key)]
  it.each([
    ['image/png', 'png', 'png', 'png', 'png', 'png'],
    ['image/jpeg', 'jpg', 'jpg', 'jpg', 'jpg', 'jpg'],
    ['image/webp', 'webp', 'webp', 'webp', 'webp', 'webp'],
    ['image/gif', 'gif', 'gif', 'gif', 'gif', 'gif'],
    ['video/mp4', 'mp4', 'mp4', 'mp4', 'mp4', 'mp4'],
    ['video/webm', 'webm', 'webm', 'webm', 'webm', 'webm'],
    ['audio/mpeg', 'png', 'bin', 'mp3', 'mp3', 'mp3'],
    ['audio/wav', 'png', 'bin', 'wav', 'wav', 'wav'],
    ['audio/ogg', 'png', 'bin', 'ogg', 'ogg', 'png'],
    ['audio/webm', 'webm', 'webm', 'webm', 'webm', 'webm'],
    ['', 'png', 'bin', 'png', 'bin', 'png'],
  ])('extensions of %j', (mime, assetImage, assetVideo, projectImage, projectFile, webdav) => {
    expect([
      assetFileExtension(mime, 'image'),
      assetFileExtension(mime, 'video'),
      projectFileExtension(mime, 'image:x'),
      projectFileExtension(mime, 'file:x'),
      webdavFileExtension(mime, 'image:x'),
    ]).toEqual([assetImage, assetVideo, projectImage, projectFile, webdav]);
  });
});
