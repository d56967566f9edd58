// The natural size of the picture an editor shows, read from the element that loaded it; unknown
// until then, and an error when it cannot be loaded.
import { useEffect, useState } from 'react';

import { loadImageElement } from './tools/imageTools';
import { releaseImageElement } from './tools/releaseImage';
import type { Size } from './geometry/stage';

export type NaturalSize = { state: 'loading' } | { state: 'ready'; size: Size } | { state: 'failed' };

export function useNaturalSize(dataUrl: string, open: boolean): NaturalSize {
  const [result, setResult] = useState<NaturalSize>({ state: 'loading' });
  useEffect(() => {
    setResult({ state: 'loading' });
    if (!open || !dataUrl) return;
    let live = true;
    loadImageElement(dataUrl).then(
      (image) => {
        const size = { width: image.naturalWidth, height: image.naturalHeight };
        releaseImageElement(image);
        if (live) setResult(size.width > 0 && size.height > 0 ? { state: 'ready', size } : { state: 'failed' });
      },
      () => live && setResult({ state: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, [dataUrl, open]);
  return result;
}

export const sizeOf = (n: NaturalSize): Size | null => (n.state === 'ready' ? n.size : null);
