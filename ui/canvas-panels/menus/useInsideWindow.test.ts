import { describe, expect, it } from 'vitest';

import { shiftInside } from './useInsideWindow';

describe('moving a menu back inside the window', () => {
  it.each([
    ['inside: stays', 100, 300, 1280, 0],
    ['past the right edge: back in, 8 from it', 1200, 300, 1280, -228],
    ['past the left edge', -40, 300, 1280, 48],
    ['touching the margin', 972, 300, 1280, 0],
    ['larger than the window: its start at the margin', 200, 1400, 1280, -192],
  ])('%s', (_name, start, length, size, shift) => {
    expect(shiftInside(start, length, size)).toBe(shift);
  });
});
