import { useSyncExternalStore } from 'react';

/** Whether the media query matches now; false where the page cannot ask. */
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (notify) => {
      if (typeof window === 'undefined' || !window.matchMedia) return () => {};
      const list = window.matchMedia(query);
      list.addEventListener('change', notify);
      return () => list.removeEventListener('change', notify);
    },
    () => (typeof window !== 'undefined' && window.matchMedia ? window.matchMedia(query).matches : false),
  );
}

/** The studios' breakpoints: the log column from wide, the settings summary below narrow. */
export const studioBreakpoints = {
  wide: '(min-width: 1024px)',
  extraWide: '(min-width: 1280px)',
  narrow: '(max-width: 639px)',
} as const;
