import type { ReactNode } from 'react';

/** Text drawn over a bar of colour: a block behind it, or a thick line under it. */
export function HighlightMark({ action, color, children }: { action: 'highlight' | 'underline'; color: string; children?: ReactNode }) {
  const bar =
    action === 'highlight'
      ? { inset: '0.1em -0.15em', opacity: 0.45 }
      : { left: 0, right: 0, bottom: '-0.05em', height: 4, opacity: 0.8 };
  return (
    <span className="relative inline-block font-medium">
      <span aria-hidden className="absolute rounded-sm" style={{ ...bar, background: color }} />
      <span className="relative">{children}</span>
    </span>
  );
}
