import { Menu } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useLocation } from 'react-router-dom';

import { SettingsDialog } from '../../account/settings/SettingsDialog';
import { mergeClassNames } from '../mergeClassNames';
import { HeaderActions } from './HeaderActions';
import { MobileNavDrawer } from './MobileNavDrawer';
import { activeSlugOf, isProjectPath, navItems, type NavItem } from './navItems';
import { useNavFits } from './navFit';
import { Tooltip } from '../tooltip/Tooltip';

function NavLinks({ active, measuring = false }: { active?: NavItem['slug']; measuring?: boolean }) {
  const { t } = useTranslation();
  return (
    <>
      {navItems.map(({ slug, icon: Icon }) => {
        const className = mergeClassNames(
          'flex items-center gap-1.5 whitespace-nowrap border-b-2 border-transparent px-2 py-1.5 text-sm text-muted-foreground hover:text-foreground',
          active === slug && 'border-foreground text-foreground',
        );
        const content = (
          <>
            <Icon size={16} aria-hidden />
            {t(`navigation.${slug}`)}
          </>
        );
        return measuring ? (
          <span key={slug} className={className}>
            {content}
          </span>
        ) : (
          <Link key={slug} to={`/${slug}`} aria-current={active === slug ? 'page' : undefined} className={className}>
            {content}
          </Link>
        );
      })}
    </>
  );
}

/**
 * The header's silent connect on mount. The agent store loads in a chunk of its own, and the
 * connect waits for the kept token in the background: the header never waits for the keyring.
 */
export function connectAgentOnMount(load = () => import('../../extensions/agentStore')): () => void {
  let live = true;
  load().then(
    ({ useAgentStore }) => {
      if (live) void useAgentStore.connectOnMount();
    },
    (error) => console.error('the agent store could not be loaded', error),
  );
  return () => {
    live = false;
  };
}

// No connection to the local agent service is opened from here: the app keeps its address and
// token for the agent bridge but never contacts it.
export function AppHeader() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [menuTip, setMenuTip] = useState(false);
  const row = useRef<HTMLDivElement>(null);
  const logo = useRef<HTMLAnchorElement>(null);
  const navCopy = useRef<HTMLDivElement>(null);
  const actions = useRef<HTMLDivElement>(null);
  // The menu takes over as soon as the items would not fit beside the buttons, whatever the
  // language: measured, not a fixed width.
  const fits = useNavFits({ row, logo, nav: navCopy, actions });
  const active = activeSlugOf(pathname);
  // Also on project pages, where the header itself is not drawn.
  useEffect(() => connectAgentOnMount(), []);
  // Both stay mounted on a canvas page, where the header itself is not drawn.
  const overlays = (
    <>
      <MobileNavDrawer open={drawerOpen} activeSlug={active} onClose={() => setDrawerOpen(false)} />
      <SettingsDialog />
    </>
  );

  if (isProjectPath(pathname)) return overlays;

  return (
    <header className="flex h-[76px] shrink-0 items-center justify-center border-b border-border px-4" data-testid="app-header">
      <div ref={row} className="relative flex h-14 w-full max-w-[1440px] items-center gap-3">
        <div aria-hidden className="pointer-events-none invisible absolute left-0 top-0 h-0 w-0 overflow-hidden">
          <div ref={navCopy} className="flex w-max items-center gap-1">
            <NavLinks measuring />
          </div>
        </div>
        <Link ref={logo} to="/" className="flex shrink-0 items-center gap-2">
          <img src="/tarnwick-logo.webp" alt={t('meta.title')} className="h-9 w-[104px] object-contain" />
          <span data-testid="product-name" className="hidden font-semibold sm:inline">
            {t('meta.title')}
          </span>
        </Link>
        <Tooltip title={t('topNav.menu')} placement="bottomLeft" open={menuTip && !drawerOpen} onOpenChange={(open) => setMenuTip(open && !drawerOpen)}>
          <button
            type="button"
            data-testid="menu-button"
            aria-label={t('topNav.openMenu')}
            onClick={() => {
              setMenuTip(false);
              setDrawerOpen(true);
            }}
            className={mergeClassNames('h-9 w-9 shrink-0 items-center justify-center rounded-md hover:bg-accent', fits ? 'hidden' : 'inline-flex')}
          >
            <Menu size={20} aria-hidden />
          </button>
        </Tooltip>
        <nav
          aria-label={t('topNav.navigation')}
          className={mergeClassNames('min-w-0 flex-1 items-center gap-1', fits ? 'flex' : 'hidden')}
          data-testid="header-nav"
        >
          <NavLinks active={active} />
        </nav>
        <div ref={actions} className="ml-auto flex shrink-0 items-center gap-2">
          <HeaderActions />
        </div>
      </div>
      {overlays}
    </header>
  );
}
