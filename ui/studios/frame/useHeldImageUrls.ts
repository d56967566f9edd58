// Fresh URLs for stored images while a view shows them, let go when it stops.
import { useEffect, useState } from 'react';

import { holdImageUrl, type ImageUrlHold } from '../../canvas-model/media/imageStore';

export interface HeldSource {
  storageKey?: string;
  /** Used as it is when there is no key (a remote-only image). */
  dataUrl?: string;
}

/** One URL per source, in order: '' until its hold arrives, or when its blob is gone. */
export function useHeldImageUrls(sources: readonly HeldSource[], hold: (key: string) => Promise<ImageUrlHold> = holdImageUrl): string[] {
  const signature = sources.map((s) => s.storageKey ?? `url:${s.dataUrl ?? ''}`).join('\n');
  const [urls, setUrls] = useState<string[]>(() => sources.map((s) => (s.storageKey ? '' : s.dataUrl ?? '')));
  useEffect(() => {
    let live = true;
    const holds: ImageUrlHold[] = [];
    setUrls(sources.map((s) => (s.storageKey ? '' : s.dataUrl ?? '')));
    void Promise.all(
      sources.map(async (s) => {
        if (!s.storageKey) return s.dataUrl ?? '';
        const h = await hold(s.storageKey).catch(() => ({ url: '', release() {} }));
        if (!live) h.release();
        else holds.push(h);
        return h.url;
      }),
    ).then((next) => {
      if (live) setUrls(next);
    });
    return () => {
      live = false;
      for (const h of holds) h.release();
    };
    // The signature names what is held.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature, hold]);
  return urls;
}
