import { describe, expect, it } from 'vitest';

import { navFits } from './navFit';

describe('the header navigation fits or hands over to the menu', () => {
  it.each([
    ['room to spare', { row: 1280, logo: 200, nav: 700, actions: 300, gap: 12 }, true],
    ['exactly full', { row: 1224, logo: 200, nav: 700, actions: 300, gap: 12 }, true],
    ['one pixel short', { row: 1223, logo: 200, nav: 700, actions: 300, gap: 12 }, false],
    ['English at the default width', { row: 1248, logo: 230, nav: 960, actions: 260, gap: 12 }, false],
    ['not laid out yet', { row: 0, logo: 0, nav: 0, actions: 0, gap: 0 }, true],
  ])('%s', (_label, widths, fits) => expect(navFits(widths)).toBe(fits));
});
