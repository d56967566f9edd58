import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../app/i18n';
import { geminiImageConfig, imageCount, normalizeImageQuality, resolveImageSize } from './imageSize';

beforeAll(() => i18n.changeLanguage('en-US'));

describe('image size rules', () => {
  it.each([
    // quality, size, result or the start of the error text
    ['high', '16:9', '3840x2160'],
    ['', '1:1', '1024x1024'],
    ['auto', '9:16', '1024x1824'],
    ['low', '3:2', '1248x832'],
    ['1k', '3:2', '1248x832'],
    ['medium', '1:1', '2048x2048'],
    ['hd', '4:3', '2352x1760'],
    ['standard', '2:3', '832x1248'],
    ['high', '3:1', 'The longest image edge cannot exceed 3840px.'],
    ['', '1:4', 'The image aspect ratio cannot exceed 3:1.'],
    ['', '1000x1000', 'Image width and height must be multiples of 16.'],
    ['', '3856x1024', 'The longest image edge cannot exceed 3840px.'],
    ['', '3840x1024', 'The image aspect ratio cannot exceed 3:1.'],
    ['', '512x512', 'The total image pixel count must be between 655360 and 8294400.'],
    ['', '800x800', 'The total image pixel count must be between 655360 and 8294400.'],
    ['', '816x816', '816x816'],
    ['', '3840x2160', '3840x2160'],
    ['', '0x1024', 'Image dimensions must be positive integers'],
    ['', '1024X1024', '1024x1024'],
    ['', ' auto ', undefined],
    ['', '', undefined],
    ['', '1:2:3', 'Unsupported image size.'],
    ['', '0:1', 'The image ratio must use positive numbers'],
    ['', 'a:b', 'The image ratio must use positive numbers'],
    ['', 'big', 'Unsupported image size.'],
  ])('quality %j, size %j → %s', (quality, size, expected) => {
    let result: string | undefined;
    try {
      result = resolveImageSize(quality, size);
    } catch (error) {
      result = (error as Error).message;
    }
    if (expected === undefined) expect(result).toBeUndefined();
    else expect(result?.startsWith(expected)).toBe(true);
  });

  it.each([
    ['0', 1], ['abc', 1], ['', 1], ['40', 15], ['-3', 3], ['2.9', 2], ['15', 15],
  ])('count %j sends %i', (count, n) => expect(imageCount(count)).toBe(n));

  it.each([
    ['HD', 'hd'], [' 2K ', 'medium'], ['4k', 'high'], ['auto', undefined], ['ultra', undefined],
  ])('quality %j is sent as %j', (q, sent) => expect(normalizeImageQuality(q)).toBe(sent));

  it.each([
    ['gemini-2.5-flash-image', '1024x1536', 'auto', { aspectRatio: '2:3' }],
    // The size tier of a "WxH" size follows its longest edge: 1536 is still "1K".
    ['gemini-3-pro-image', '1024x1536', 'auto', { aspectRatio: '2:3', imageSize: '1K' }],
    ['gemini-3-pro-image', '1536x2048', '', { aspectRatio: '3:4', imageSize: '2K' }],
    ['gemini-3-pro-image', '768x768', '', { aspectRatio: '1:1', imageSize: '512' }],
    ['gemini-3-pro-image', '16:9', 'high', { aspectRatio: '16:9', imageSize: '4K' }],
    ['gemini-3.1-flash-image', '16:9', '', { aspectRatio: '16:9' }],
    ['gemini-3-pro-image', '2.35:1', 'low', { aspectRatio: '21:9', imageSize: '1K' }],
    ['gemini-3-pro-image', 'auto', 'medium', { imageSize: '2K' }],
    // 9:8 lies exactly between 1:1 and 5:4; the earlier list entry wins the tie.
    ['gemini-2.5-flash-image', '9:8', '', { aspectRatio: '1:1' }],
  ])('%s with size %j and quality %j asks for %j', (model, size, quality, expected) => {
    expect(geminiImageConfig({ model, size, quality })).toEqual(expected);
  });

  it('checks Gemini ratios by the same limits', () => {
    expect(() => geminiImageConfig({ model: 'gemini-2.5-flash-image', size: '1:4' })).toThrow('cannot exceed 3:1');
  });
});
