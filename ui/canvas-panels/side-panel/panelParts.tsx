// Small pieces the side panel's tabs share.
import type { ButtonHTMLAttributes } from 'react';

import { mergeClassNames } from '../../app/mergeClassNames';

/** The set with `key` added, or removed when it was there. */
export function toggled<T>(set: ReadonlySet<T>, key: T): Set<T> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

/** A small square icon button of a list row, named by its label (also its native tooltip). */
export function RowIconButton({ label, className, onClick, children, ...rest }: ButtonHTMLAttributes<HTMLButtonElement> & { label: string }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      className={mergeClassNames('flex size-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:text-foreground', className)}
      onClick={(e) => {
        e.stopPropagation();
        onClick?.(e);
      }}
      {...rest}
    >
      {children}
    </button>
  );
}
