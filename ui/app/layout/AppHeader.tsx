import { Menu } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useLocation } from 'react-router-dom';

import { mergeClassNames } from '../mergeClassNames';
import { HeaderActions } from './HeaderActions';
import { MobileNavDrawer } from './MobileNavDrawer';
import { activeSlugOf, isProjectPath, navItems } from './navItems';

// No connection to the local agent service is opened from here: the app keeps its address and
// token for the agent bridge but never contacts it.
export function AppHeader() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const active = activeSlugOf(pathname);
  const drawer = <MobileNavDrawer open={drawerOpen} activeSlug={active} onClose={() => setDrawerOpen(false)} />;

  if (isProjectPath(pathname)) return drawer;

  return (
    <header className="flex h-[76px] shrink-0 items-center justify-center border-b border-border px-4" data-testid="app-header">
      <div className="flex h-14 w-full max-w-[1440px] items-center gap-3">
        <Link to="/" className="flex shrink-0 items-center gap-2">
          <img src="/tarnwick-logo.webp" alt={t('meta.title')} className="h-9 w-[104px] object-contain" />
          <span data-testid="product-name" className="hidden font-semibold sm:inline">
            {t('meta.title')}
          </span>
        </Link>
        <button
          type="button"
          data-testid="menu-button"
          aria-label={t('topNav.openMenu')}
          title={t('topNav.menu')}
          onClick={() => setDrawerOpen(true)}
          className="inline-flex h-9 w-9 items-center justify-center rounded-md hover:bg-accent lg:hidden"
        >
          <Menu size={20} aria-hidden />
        </button>
        <nav aria-label={t('topNav.navigation')} className="hidden min-w-0 flex-1 items-center gap-1 overflow-x-auto [scrollbar-width:none] lg:flex" data-testid="header-nav">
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
        <div className="ml-auto flex shrink-0 items-center gap-2">
          <HeaderActions />
        </div>
      </div>
      {drawer}
    </header>
  );
}
