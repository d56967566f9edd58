import { Clapperboard, FileText, ImagePlus, Images, Maximize2, Settings2, ShoppingBag, Video, type LucideIcon } from 'lucide-react';

export interface NavItem {
  slug: 'canvas' | 'image' | 'video' | 'director' | 'ecommerce' | 'prompts' | 'assets' | 'config';
  icon: LucideIcon;
}

export const navItems: readonly NavItem[] = [
  { slug: 'canvas', icon: Maximize2 },
  { slug: 'image', icon: ImagePlus },
  { slug: 'video', icon: Video },
  { slug: 'director', icon: Clapperboard },
  { slug: 'ecommerce', icon: ShoppingBag },
  { slug: 'prompts', icon: FileText },
  { slug: 'assets', icon: Images },
  { slug: 'config', icon: Settings2 },
];

/** The first path segment when it names a navigation entry. */
export function activeSlugOf(pathname: string): NavItem['slug'] | undefined {
  const first = pathname.split('/').find((segment) => segment !== '');
  return navItems.find((item) => item.slug === first)?.slug;
}

/** A canvas project's own page ("/canvas/<id>"), drawn without the header. */
export function isProjectPath(pathname: string): boolean {
  return /^\/canvas\/[^/]+/.test(pathname);
}
