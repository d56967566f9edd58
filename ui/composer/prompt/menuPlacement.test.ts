import { describe, expect, it } from 'vitest';
import { clampLowFirst, lineHeightOf, placeComposerMenu, placePromptMenu, placeReferencePreview, placeTextAreaMenu, windowBounds } from './menuPlacement';

const rect = (left: number, top: number, height = 20) => ({ left, top, right: left + 2, bottom: top + height });
const win = { width: 1000, height: 800 };

describe('menu placement', () => {
  it('lets a lower bound larger than the upper bound win', () => {
    expect(clampLowFirst(50, 8, 0)).toBe(8);
    expect(clampLowFirst(-5, 8, 100)).toBe(8);
    expect(clampLowFirst(500, 8, 100)).toBe(100);
  });

  it.each([
    ['below the caret', rect(100, 100), { left: 100, top: 126 }],
    ['left clamp', rect(2, 100), { left: 8, top: 126 }],
    ['right clamp', rect(990, 100), { left: 736, top: 126 }],
    ['flips above near the bottom', rect(100, 700), { left: 100, top: 470 }],
    ['stays below when above does not fit', rect(100, 200, 590), { left: 100, top: 796 }],
    ['no caret: the point at 16, 16', null, { left: 16, top: 22 }],
  ])('panel: %s', (_, r, place) => {
    expect(placePromptMenu(r, win)).toEqual(place);
  });

  it('keeps the left edge in a window narrower than the menu', () => {
    expect(placePromptMenu(rect(100, 100), { width: 200, height: 800 }).left).toBe(8);
  });

  const bounds = windowBounds(1000, 800);
  it.each([
    ['below the line', { left: 300, top: 100 }, 20, { left: 300, top: 126 }],
    ['left margin', { left: 0, top: 100 }, 20, { left: 16, top: 126 }],
    ['right margin', { left: 990, top: 100 }, 20, { left: 728, top: 126 }],
    ['above near the bottom', { left: 300, top: 700 }, 20, { left: 300, top: 470 }],
    ['top clamp', { left: 300, top: -50 }, 10, { left: 300, top: 16 }],
    ['bottom clamp when above does not fit', { left: 300, top: 200 }, 500, { left: 300, top: 560 }],
  ])('text area: %s', (_, at, line, place) => {
    expect(placeTextAreaMenu(at, line, bounds)).toEqual(place);
  });

  it('lets the top bound win in bounds lower than the menu', () => {
    const small = { left: 0, top: 0, right: 100, bottom: 100 };
    expect(placeTextAreaMenu({ left: 50, top: 50 }, 20, small)).toEqual({ left: 8, top: 8 });
  });

  it('places the composer menu under the editor', () => {
    expect(placeComposerMenu({ offsetLeft: 16, offsetTop: 90, offsetHeight: 112 })).toEqual({ left: 24, top: 208 });
  });

  it.each([
    ['above, right edges aligned', { left: 552, top: 400, right: 600, bottom: 448 }, { right: 400, bottom: 408 }],
    ['below near the window top', { left: 552, top: 59, right: 600, bottom: 107 }, { right: 400, top: 115 }],
  ])('reference preview: %s', (_, tile, place) => {
    expect(placeReferencePreview(tile, win)).toEqual(place);
  });

  it.each([
    [{ lineHeight: '23px', fontSize: '14px' }, 23],
    [{ lineHeight: 'normal', fontSize: '10px' }, 14],
    [{ lineHeight: 'normal', fontSize: '' }, 20],
  ])('line height %j', (style, px) => expect(lineHeightOf(style)).toBeCloseTo(px));
});
