// The toolbar's two popovers: extension node types, and the canvas appearance (theme, grid,
// image info).
import { Segmented, Switch } from 'antd';
import { Moon, Sun } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { ThemeToggleButton } from '../../app/theme/ThemeToggleButton';
import { useThemeStore, type Theme } from '../../app/theme/themeStore';
import type { NodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { BackgroundMode } from '../../canvas-model/types';
import { useCanvasColors } from '../../canvas/palette';
import { NodeTypeIcon } from '../nodeTypes';
import './toolbar.css';

function PopoverFrame({ name, width, style, title, children }: { name: string; width: number; style?: CSSProperties; title: string; children: ReactNode }) {
  const colors = useCanvasColors();
  return (
    <div
      data-canvas-no-zoom
      data-toolbar-popover={name}
      role="dialog"
      aria-label={title}
      className="pointer-events-auto absolute flex -translate-x-1/2 flex-col gap-2 rounded-2xl border p-3 text-sm shadow-xl"
      style={{ width, background: colors.toolbar.panel, borderColor: colors.toolbar.border, color: colors.toolbar.activeText, ...style }}
    >
      <div className="text-[13px] font-semibold">{title}</div>
      {children}
    </div>
  );
}

export function ExtensionsPopover({ types, onPick, style }: { types: readonly NodeTypeDefinition[]; onPick(type: string): void; style?: CSSProperties }) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  return (
    <PopoverFrame name="extensions" width={240} style={style} title={t('canvas.toolbar.extensions')}>
      <div className="-mx-1 flex flex-col gap-0.5 overflow-y-auto" style={{ maxHeight: 'calc(50vh - 48px)' }}>
        {types.map((d) => (
          <button
            key={d.type}
            type="button"
            data-extension-type={d.type}
            className="flex min-w-0 items-center gap-2 rounded-lg px-2 py-1.5 text-left transition-colors hover:bg-[var(--hover)]"
            style={{ '--hover': colors.toolbar.itemHover, color: colors.toolbar.item } as CSSProperties}
            onClick={() => onPick(d.type)}
          >
            <span className="flex h-6 w-6 shrink-0 items-center justify-center">
              <NodeTypeIcon definition={d} size={16} />
            </span>
            <span className="min-w-0 flex-1 truncate">{d.title}</span>
          </button>
        ))}
      </div>
    </PopoverFrame>
  );
}

function ThemeChoice({ target, current }: { target: Theme; current: Theme }) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const setTheme = useThemeStore((s) => s.setTheme);
  const marked = target === current;
  let style: CSSProperties = { color: colors.toolbar.item, borderColor: colors.toolbar.border };
  if (marked) style = current === 'light' ? { background: '#111111', color: '#ffffff', borderColor: '#111111' } : { background: colors.toolbar.activeBg, color: colors.toolbar.activeText, borderColor: colors.toolbar.border };
  const Icon = target === 'light' ? Sun : Moon;
  return (
    <span className="flex flex-1 overflow-hidden rounded-lg border" style={style} data-theme-choice={target} data-marked={marked || undefined}>
      <ThemeToggleButton
        theme={current}
        targetTheme={target}
        onThemeChange={setTheme}
        ariaLabel={t(target === 'light' ? 'topNav.lightTheme' : 'topNav.darkTheme')}
        className="h-8 w-full gap-1.5 rounded-none px-3 text-[13px] text-inherit hover:bg-transparent"
      >
        <Icon size={14} aria-hidden />
        <span aria-hidden>{t(target === 'light' ? 'canvas.toolbar.light' : 'canvas.toolbar.dark')}</span>
      </ThemeToggleButton>
    </span>
  );
}

export interface AppearancePopoverProps {
  backgroundMode: BackgroundMode;
  showImageInfo: boolean;
  onBackgroundModeChange(mode: BackgroundMode): void;
  onShowImageInfoChange(on: boolean): void;
  style?: CSSProperties;
}

export function AppearancePopover({ backgroundMode, showImageInfo, onBackgroundModeChange, onShowImageInfoChange, style }: AppearancePopoverProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const theme = useThemeStore((s) => s.theme);
  const caption = (key: string) => (
    <div className="text-xs" style={{ color: colors.node.muted }}>
      {t(key)}
    </div>
  );
  const modes: BackgroundMode[] = ['dots', 'lines', 'blank'];
  return (
    <PopoverFrame name="appearance" width={248} style={style} title={t('canvas.toolbar.appearance')}>
      {caption('canvas.toolbar.themeMode')}
      <div className="flex gap-2">
        <ThemeChoice target="light" current={theme} />
        <ThemeChoice target="dark" current={theme} />
      </div>
      {caption('canvas.toolbar.gridStyle')}
      <Segmented<BackgroundMode>
        block
        size="small"
        className="canvas-grid-switch"
        style={
          {
            '--grid-switch-track': colors.node.fill,
            '--grid-switch-item': colors.toolbar.item,
            '--grid-switch-selected': theme === 'light' ? '#111111' : colors.toolbar.activeBg,
            '--grid-switch-selected-text': theme === 'light' ? '#ffffff' : colors.toolbar.activeText,
          } as CSSProperties
        }
        value={backgroundMode}
        options={modes.map((m) => ({ value: m, label: t(`canvas.toolbar.${m}`) }))}
        onChange={onBackgroundModeChange}
      />
      <label className="mt-1 flex items-center justify-between gap-2">
        <span>{t('canvas.toolbar.imageInfo')}</span>
        <Switch size="small" checked={showImageInfo} onChange={onShowImageInfoChange} aria-label={t('canvas.toolbar.imageInfo')} />
      </label>
    </PopoverFrame>
  );
}
