import { useLayoutEffect, useState, type RefObject } from 'react';

export interface HeaderWidths {
  /** The header row's inner width. */
  row: number;
  /** The logo link, the full navigation and the button row, at their natural widths. */
  logo: number;
  nav: number;
  actions: number;
  /** The row's gap between neighbours. */
  gap: number;
}

/** Whether the whole navigation fits between the logo and the buttons; else the menu takes over. */
export function navFits({ row, logo, nav, actions, gap }: HeaderWidths): boolean {
  if (row <= 0) return true;
  return logo + gap + nav + gap + actions <= row;
}

const widthOf = (el: Element | null) => (el ? el.getBoundingClientRect().width : 0);

/**
 * Measures the header at every change of its size or of its texts (a language switch resizes
 * the measuring copy of the navigation), so items never slide under the buttons.
 */
export function useNavFits(refs: {
  row: RefObject<HTMLElement | null>;
  logo: RefObject<HTMLElement | null>;
  nav: RefObject<HTMLElement | null>;
  actions: RefObject<HTMLElement | null>;
}): boolean {
  const [fits, setFits] = useState(true);
  useLayoutEffect(() => {
    const measure = () => {
      const row = refs.row.current;
      if (!row) return;
      const gap = Number.parseFloat(getComputedStyle(row).columnGap) || 0;
      setFits(navFits({ row: row.clientWidth, logo: widthOf(refs.logo.current), nav: widthOf(refs.nav.current), actions: widthOf(refs.actions.current), gap }));
    };
    measure();
    window.addEventListener('resize', measure);
    if (typeof ResizeObserver === 'undefined') return () => window.removeEventListener('resize', measure);
    const observer = new ResizeObserver(measure);
    for (const ref of [refs.row, refs.logo, refs.nav, refs.actions]) if (ref.current) observer.observe(ref.current);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [refs.row, refs.logo, refs.nav, refs.actions]);
  return fits;
}
