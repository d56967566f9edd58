import { Drawer } from 'antd';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router-dom';

import { mergeClassNames } from '../mergeClassNames';
import { navItems, type NavItem } from './navItems';

export function MobileNavDrawer({ open, activeSlug, onClose }: { open: boolean; activeSlug?: NavItem['slug']; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Drawer open={open} onClose={onClose} placement="left" width={280} title={t('topNav.navigation')} styles={{ body: { padding: 12 } }}>
      <nav aria-label={t('topNav.navigation')} className="flex flex-col gap-1" data-testid="mobile-nav">
        {navItems.map(({ slug, icon: Icon }) => (
          <Link
            key={slug}
            to={`/${slug}`}
            onClick={onClose}
            aria-current={activeSlug === slug ? 'page' : undefined}
            className={mergeClassNames(
              'flex items-center gap-3 rounded-md px-3 py-2.5 text-sm text-foreground hover:bg-accent',
              activeSlug === slug && 'bg-accent font-medium',
            )}
          >
            <Icon size={18} aria-hidden />
            {t(`navigation.${slug}`)}
          </Link>
        ))}
      </nav>
    </Drawer>
  );
}
