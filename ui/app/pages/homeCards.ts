import type { NavItem } from '../layout/navItems';

export interface HomeCard {
  key: Exclude<NavItem['slug'], 'config'>;
  to: string;
  accent: string;
}

export const homeCards: readonly HomeCard[] = [
  { key: 'canvas', to: '/canvas?mode=new', accent: '#d97706' },
  { key: 'image', to: '/image', accent: '#2563eb' },
  { key: 'video', to: '/video', accent: '#7c3aed' },
  { key: 'director', to: '/director', accent: '#d97706' },
  { key: 'ecommerce', to: '/ecommerce', accent: '#059669' },
  { key: 'prompts', to: '/prompts', accent: '#059669' },
  { key: 'assets', to: '/assets', accent: '#dc2626' },
];

/** The title a new canvas gets: numbered after the projects that exist. */
export function nextCanvasTitle(t: (key: string, values: { count: number }) => string, projectCount: number): string {
  return t('canvas.defaultTitle', { count: projectCount + 1 });
}
