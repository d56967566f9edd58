// The editors' picture elements give their picture up as they leave the page, so a detached
// element does not hold a decoded frame until the next collection.
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { ReleasingImage } from './ReleasingImage';
import { releaseImageElement } from './tools/releaseImage';

const pic = (n: number) => `data:image/png;base64,${'A'.repeat(n)}==`;

describe('ReleasingImage', () => {
  it('shows its source while on the page and drops it when unmounted', () => {
    const view = render(<ReleasingImage src={pic(4)} alt="" data-probe />);
    const img = document.querySelector<HTMLImageElement>('[data-probe]')!;
    expect(img.getAttribute('src')).toBe(pic(4));
    view.unmount();
    expect(img.hasAttribute('src')).toBe(false);
  });

  it('keeps the new source across a re-render, and releases the element it ends with', () => {
    const view = render(<ReleasingImage src={pic(4)} alt="" data-probe />);
    view.rerender(<ReleasingImage src={pic(8)} alt="" data-probe />);
    const img = document.querySelector<HTMLImageElement>('[data-probe]')!;
    expect(img.getAttribute('src')).toBe(pic(8));
    view.unmount();
    expect(img.hasAttribute('src')).toBe(false);
  });
});

describe('releaseImageElement', () => {
  it('leaves a loaded element without a source, and an element without one as it was', () => {
    for (const src of [pic(4), null]) {
      const img = document.createElement('img');
      if (src) img.src = src;
      releaseImageElement(img);
      expect(img.hasAttribute('src')).toBe(false);
    }
  });
});
