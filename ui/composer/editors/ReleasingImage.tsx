// A picture element that lets go of its decoded frame as it leaves the page: a detached element
// keeps its own (64 MiB for 4096 x 4096) until the next garbage collection, and an idle page may
// have none for a long time.
import { useState, type ImgHTMLAttributes } from 'react';

import { releaseImageElement } from './tools/imageTools';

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
