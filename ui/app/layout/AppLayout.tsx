import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useLocation } from 'react-router-dom';

import { setLanguage, useResolvedLanguage } from '../i18n';
import { mergeClassNames } from '../mergeClassNames';
import { ThemeToggleButton } from '../theme/ThemeToggleButton';
import { useThemeStore } from '../theme/themeStore';
import { activeSlugOf, navItems } from './navItems';

function AppHeader() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const language = useResolvedLanguage();
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const active = activeSlugOf(pathname);
  const toEnglish = language === 'zh-CN';
  const switchLabel = t('topNav.switchLanguage', { language: t(toEnglish ? 'locale.enUS' : 'locale.zhCN') });

  return (
    <header className="flex h-[76px] shrink-0 items-center justify-center border-b border-border px-4">
      <div className="flex h-14 w-full max-w-[1440px] items-center gap-4">
        <Link to="/" className="flex shrink-0 items-center gap-2">
          <img src="/tarnwick-logo.webp" alt={t('meta.title')} className="h-9 w-[104px] object-contain" />
          <span data-testid="product-name" className="font-semibold">
            {t('meta.title')}
          </span>
        </Link>
        <nav aria-label={t('topNav.navigation')} className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto [scrollbar-width:none]">
          {navItems.map(({ slug, icon: Icon }) => (
            <Link
              key={slug}
              to={`/${slug}`}
              aria-current={active === slug ? 'page' : undefined}
              className={mergeClassNames(
                'flex items-center gap-1.5 whitespace-nowrap border-b-2 border-transparent px-2 py-1.5 text-sm text-muted-foreground hover:text-foreground',
                active === slug && 'border-foreground text-foreground',
              )}
            >
              <Icon size={16} aria-hidden />
              {t(`navigation.${slug}`)}
            </Link>
          ))}
        </nav>
        <div className="flex shrink-0 items-center gap-1">
          <button
            type="button"
            aria-label={switchLabel}
            title={switchLabel}
            onClick={() => setLanguage(toEnglish ? 'en-US' : 'zh-CN')}
            className="inline-flex h-9 min-w-9 items-center justify-center rounded-md px-2 text-sm font-medium hover:bg-accent"
          >
            {toEnglish ? '中' : 'EN'}
          </button>
          <ThemeToggleButton
            theme={theme}
            onThemeChange={setTheme}
            ariaLabel={t(theme === 'dark' ? 'topNav.lightTheme' : 'topNav.darkTheme')}
          />
        </div>
      </div>
    </header>
  );
}

/** Header on top, the routed page below; pages scroll inside themselves. */
export function AppLayout({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-dvh flex-col overflow-hidden bg-background text-foreground">
      <AppHeader />
      <main className="min-h-0 flex-1 overflow-hidden">{children}</main>
    </div>
  );
}
