import { describe, expect, it } from 'vitest';

import { cropAspectRatio, cropHandles, cropMinSize, cropPixelSize, defaultCropRect, fitCropToRatio, moveCropRect, reducedRatioLabel, resizeCropRect, type CropRect } from './crop';

const stage = { width: 600, height: 400 };
const wide = 16 / 9;
// The ratio in fractions of this stage.
const a = (wide * stage.height) / stage.width;

function inside(r: CropRect) {
  const e = 1e-9;
  return r.x >= -e && r.y >= -e && r.x + r.width <= 1 + e && r.y + r.height <= 1 + e;
}

describe('resizing the crop', () => {
  it('with 16:9, dragging "n" down derives the width from the height and keeps the bottom edge', () => {
    const r = resizeCropRect(defaultCropRect, 0, 0.1, 'n', wide, stage);
    expect(r.height).toBeCloseTo(0.66);
    expect(r.width).toBeCloseTo(0.66 * a);
    expect(r.y + r.height).toBeCloseTo(defaultCropRect.y + defaultCropRect.height);
    expect(r.x).toBeCloseTo(defaultCropRect.x);
  });

  it('with 16:9, "se" moved mostly sideways lets the width drive', () => {
    const r = resizeCropRect(defaultCropRect, 0.1, 0.02, 'se', wide, stage);
    expect(r.width).toBeCloseTo(0.86);
    expect(r.height).toBeCloseTo(0.86 / a);
    expect(r.x).toBeCloseTo(defaultCropRect.x);
    expect(r.y).toBeCloseTo(defaultCropRect.y);
  });

  it('with 16:9, "se" moved mostly down lets the height drive', () => {
    const r = resizeCropRect(defaultCropRect, 0.01, -0.3, 'se', wide, stage);
    expect(r.height).toBeCloseTo(0.46);
    expect(r.width).toBeCloseTo(0.46 * a);
  });

  it('"w" keeps the right edge, with or without a ratio', () => {
    for (const ratio of [null, wide]) {
      const r = resizeCropRect(defaultCropRect, 0.05, 0, 'w', ratio, stage);
      expect(r.x + r.width).toBeCloseTo(defaultCropRect.x + defaultCropRect.width);
      expect(r.width).toBeCloseTo(0.71);
    }
  });

  it.each([
    ['se', -2, -2],
    ['nw', 2, 2],
    ['e', -5, 0],
    ['n', 0, 5],
  ] as const)('never gets below the minimum of 0.06 (free, %s by %d,%d)', (handle, dx, dy) => {
    const r = resizeCropRect(defaultCropRect, dx, dy, handle, null, stage);
    expect(r.width).toBeGreaterThanOrEqual(cropMinSize - 1e-9);
    expect(r.height).toBeGreaterThanOrEqual(cropMinSize - 1e-9);
    expect(inside(r)).toBe(true);
  });

  it('never gets below the minimum with an ordinary ratio', () => {
    for (const handle of cropHandles) {
      const r = resizeCropRect(defaultCropRect, handle.includes('w') ? 0.9 : -0.9, handle.includes('n') ? 0.9 : -0.9, handle, 4 / 3, stage);
      expect(Math.min(r.width, r.height)).toBeGreaterThanOrEqual(cropMinSize - 1e-9);
      expect(inside(r)).toBe(true);
    }
  });

  it('stays inside the unit square at extreme ratios, whatever the drag', () => {
    for (const ratio of [200, 40, 1 / 40, 1 / 200])
      for (const handle of cropHandles)
        for (const [dx, dy] of [
          [3, 3],
          [-3, -3],
          [0.4, -0.1],
          [-0.01, 0.6],
          [0, 0],
        ]) {
          const r = resizeCropRect(defaultCropRect, dx, dy, handle, ratio, stage);
          expect(inside(r), `${ratio} ${handle} ${dx},${dy}: ${JSON.stringify(r)}`).toBe(true);
          expect(r.width * stage.width / (r.height * stage.height)).toBeCloseTo(ratio, 3);
        }
  });

  it('moves inside the square only', () => {
    expect(moveCropRect(defaultCropRect, 0.5, -0.5)).toEqual({ ...defaultCropRect, x: 1 - defaultCropRect.width, y: 0 });
  });
});

describe('ratios', () => {
  const image = { width: 1600, height: 900 };
  it.each([
    ['free', image, 1.5, null],
    ['fixed', image, 1.5, 1.5],
    ['original', image, null, 16 / 9],
    ['4:3', image, null, 4 / 3],
    ['9:16', image, null, 9 / 16],
    ['1:1', null, null, null],
  ] as const)('%s gives its ratio', (mode, img, fixed, want) => {
    const got = cropAspectRatio(mode, img, fixed);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want);
  });

  it('fits a ratio about the old centre, inside the image', () => {
    const square = { width: 1000, height: 1000 };
    const r = fitCropToRatio(defaultCropRect, wide, square);
    expect(r.width).toBeCloseTo(0.76);
    expect(r.height).toBeCloseTo(0.76 / wide);
    expect(r.y + r.height / 2).toBeCloseTo(0.5);
    const tall = fitCropToRatio(defaultCropRect, 9 / 16, square);
    expect(tall.height).toBeCloseTo(0.76);
    expect(tall.width).toBeCloseTo(0.76 * (9 / 16));
    expect(inside(fitCropToRatio({ x: 0.9, y: 0.9, width: 0.1, height: 0.1 }, 1, square))).toBe(true);
  });

  it.each([
    [1920, 1080, '16:9'],
    [200, 200, '1:1'],
    [1217, 3, '1217:3'],
  ])('labels %d x %d as %s', (w, h, label) => expect(reducedRatioLabel(w, h)).toBe(label));

  it('names the crop in whole pixels, at least one', () => {
    expect(cropPixelSize({ x: 0, y: 0, width: 0.76, height: 0.001 }, { width: 300, height: 200 })).toEqual({ width: 228, height: 1 });
  });
});
