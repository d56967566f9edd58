// A picture element that lets go of its decoded frame as it leaves the page (see releaseImageElement).
import { useState, type ImgHTMLAttributes } from 'react';

import { releaseImageElement } from './tools/releaseImage';

function releaseOnDetach() {
  let shown: HTMLImageElement | null = null;
  return (el: HTMLImageElement | null) => {
    if (!el && shown) releaseImageElement(shown);
    shown = el;
  };
}

export function ReleasingImage({ alt, ...props }: ImgHTMLAttributes<HTMLImageElement>) {
  const [attach] = useState(releaseOnDetach);
  return <img ref={attach} alt={alt} {...props} />;
}
