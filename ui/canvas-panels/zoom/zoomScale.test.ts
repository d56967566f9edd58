import { describe, expect, it } from 'vitest';

import { scaleOfSlider, sliderValueOf, zoomPercent } from './zoomScale';

describe('the zoom slider', () => {
  it.each([
    [1, 100, 100],
    [2.5, 250, 250],
    [0.05, 5, 5],
    [5, 500, 500],
    [0.01, 1, 5],
    [12, 1200, 500],
    [0.3333, 33, 33],
    [0.995, 100, 100],
    [Number.NaN, 100, 100],
  ])('at k = %d the label reads %d%% and the knob sits at %d', (k, label, knob) => {
    expect(zoomPercent(k)).toBe(label);
    expect(sliderValueOf(k)).toBe(knob);
  });

  it.each([
    [250, 2.5],
    [5, 0.05],
    [500, 5],
    [0, 0.05],
    [-40, 0.05],
    [501, 5],
    [99.6, 1],
    [Number.NaN, 1],
  ])('a slider value of %d asks for k = %d', (value, k) => {
    expect(scaleOfSlider(value)).toBe(k);
  });
});
