import { Boxes } from 'lucide-react';

import { modelNameOf } from '../../ai/modelRouting';
import { useThemeStore } from '../../app/theme/themeStore';
import { providerIconPath } from './modelOptions';

/** The provider's mark, inverted in the dark theme; a generic mark at 70 % when none fits. */
export function ProviderIcon({ model, size = 16 }: { model: string; size?: number }) {
  const dark = useThemeStore((s) => s.theme) === 'dark';
  const path = providerIconPath(modelNameOf(model));
  if (!path) return <Boxes size={size} aria-hidden className="flex-none" style={{ opacity: 0.7 }} />;
  return <img src={path} alt="" aria-hidden width={size} height={size} data-provider-icon={path} className="flex-none" style={{ filter: dark ? 'invert(1)' : undefined }} />;
}
