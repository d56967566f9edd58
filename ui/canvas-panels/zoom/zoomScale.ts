// The zoom slider works in percent, 5 to 500 in whole steps; the view works in k.
export const zoomSliderMin = 5;
export const zoomSliderMax = 500;

/** k × 100 rounded to a whole number, as the label shows it. */
export const zoomPercent = (k: number) => (Number.isFinite(k) ? Math.round(k * 100) : 100);

const clampPercent = (v: number) => Math.min(zoomSliderMax, Math.max(zoomSliderMin, Math.round(v)));

/** Where the slider's knob sits for a view scale; a scale outside the range pins it to an end. */
export const sliderValueOf = (k: number) => clampPercent(zoomPercent(k));

/** The view scale a slider value asks for; never outside 0.05..5. */
export const scaleOfSlider = (value: number) => (Number.isFinite(value) ? clampPercent(value) : 100) / 100;
