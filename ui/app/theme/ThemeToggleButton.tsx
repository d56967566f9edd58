import { Moon, Sun } from 'lucide-react';
import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';

import { mergeClassNames } from '../mergeClassNames';
import { applyDocumentTheme, type Theme } from './themeStore';

export interface ThemeToggleButtonProps {
  theme?: Theme;
  targetTheme?: Theme;
  onThemeChange?: (theme: Theme) => void;
  ariaLabel?: string;
  className?: string;
  children?: ReactNode;
  /** Off where a tooltip of the page shows the label instead. */
  nativeTitle?: boolean;
  /** The new theme is on screen and the page takes the pointer again. */
  onRevealEnd?: () => void;
}

/** Distance from the centre to the farthest viewport corner. */
export function revealRadius(cx: number, cy: number, width: number, height: number): number {
  return Math.hypot(Math.max(cx, width - cx), Math.max(cy, height - cy));
}

const rootTheme = (): Theme => (document.documentElement.classList.contains('dark') ? 'dark' : 'light');

/** Follows the root element's "dark" class when no theme is handed in. */
function useRootTheme(enabled: boolean): Theme {
  const [theme, setTheme] = useState<Theme>(rootTheme);
  useEffect(() => {
    if (!enabled) return undefined;
    setTheme(rootTheme());
    const observer = new MutationObserver(() => setTheme(rootTheme()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, [enabled]);
  return theme;
}

type ViewTransitionDocument = Document & {
  startViewTransition?: (update: () => void) => { ready: Promise<void>; finished?: Promise<void> };
};

export function ThemeToggleButton({ theme, targetTheme, onThemeChange, ariaLabel, className, children, nativeTitle = true, onRevealEnd }: ThemeToggleButtonProps) {
  const { t } = useTranslation();
  const observed = useRootTheme(theme === undefined);
  const current = theme ?? observed;
  const label = ariaLabel ?? t('theme.toggle');

  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    const next: Theme = targetTheme ?? (current === 'dark' ? 'light' : 'dark');
    if (next === current) return;
    const box = event.currentTarget.getBoundingClientRect();
    const cx = box.left + box.width / 2;
    const cy = box.top + box.height / 2;
    const width = window.visualViewport?.width ?? window.innerWidth;
    const height = window.visualViewport?.height ?? window.innerHeight;
    const r = revealRadius(cx, cy, width, height);

    const apply = () => {
      applyDocumentTheme(next);
      onThemeChange?.(next);
    };
    const doc = document as ViewTransitionDocument;
    if (typeof doc.startViewTransition !== 'function') {
      apply();
      onRevealEnd?.();
      return;
    }
    const transition = doc.startViewTransition(() => flushSync(apply));
    // Pointer moves during the reveal reach no element, so hover state may be stale after it.
    void (transition.finished ?? transition.ready).then(
      () => onRevealEnd?.(),
      () => onRevealEnd?.(),
    );
    transition.ready
      .then(() => {
        document.documentElement.animate(
          { clipPath: [`circle(0px at ${cx}px ${cy}px)`, `circle(${r}px at ${cx}px ${cy}px)`] },
          { duration: 400, easing: 'ease-in-out', fill: 'forwards', pseudoElement: '::view-transition-new(root)' },
        );
      })
      .catch(() => undefined);
  };

  return (
    <button
      type="button"
      aria-label={label}
      title={nativeTitle ? label : undefined}
      onClick={onClick}
      className={mergeClassNames(
        'inline-flex h-9 w-9 items-center justify-center rounded-md text-foreground transition-colors hover:bg-accent',
        className,
      )}
    >
      {children ?? (current === 'dark' ? <Sun size={18} aria-hidden /> : <Moon size={18} aria-hidden />)}
      <span className="sr-only">{label}</span>
    </button>
  );
}
