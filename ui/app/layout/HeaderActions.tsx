import { Tooltip, type TooltipProps } from 'antd';
import { BookOpen, Keyboard, LogOut, Puzzle, RefreshCw, Settings2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';

import { useSessionStore } from '../../account/sessionStore';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { useCanvasColors } from '../../canvas/palette';
import { docsUrl } from '../deployment';
import { setLanguage, useResolvedLanguage } from '../i18n';
import { ThemeToggleButton } from '../theme/ThemeToggleButton';
import { useThemeStore, type Theme } from '../theme/themeStore';

export interface HeaderActionsProps {
  showConfig?: boolean;
  variant?: 'default' | 'canvas';
  onOpenShortcuts?: () => void;
  onOpenPlugins?: () => void;
}

const buttonClass =
  'relative inline-flex h-9 min-w-9 items-center justify-center rounded-md px-2 text-sm font-medium transition-colors hover:bg-accent';

/** The header's tooltips open below their button and shift to stay inside the window. */
function Tip({ title, children, placement = 'bottom' }: { title: string; children: ReactNode; placement?: TooltipProps['placement'] }) {
  return (
    <Tooltip title={title} placement={placement} mouseEnterDelay={0.2} autoAdjustOverflow>
      {children}
    </Tooltip>
  );
}

/**
 * The theme switch with its tooltip. The text follows the theme (a native title would keep the old
 * one on screen). During the reveal no element takes the pointer, so hover state is stale after
 * it: where the pointer last went decides whether the tooltip stays.
 */
function ThemeTip({ title, color, theme, onThemeChange }: { title: string; color?: string; theme: Theme; onThemeChange(theme: Theme): void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  // Tracked even while the tooltip is closed: the reveal can make the page see a leave, close it,
  // and the pointer then moves on before the reveal ends.
  useEffect(() => {
    const track = (e: PointerEvent) => (pointer.current = { x: e.clientX, y: e.clientY });
    window.addEventListener('pointermove', track, true);
    return () => window.removeEventListener('pointermove', track, true);
  }, []);
  const onRevealEnd = () => {
    const r = box.current?.getBoundingClientRect();
    const p = pointer.current;
    if (r && p) setOpen(p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom);
  };
  return (
    <Tooltip title={title} placement="bottom" mouseEnterDelay={0.2} autoAdjustOverflow open={open} onOpenChange={setOpen}>
      <span ref={box} style={color ? { color } : undefined} className="inline-flex" onPointerEnter={(e) => (pointer.current = { x: e.clientX, y: e.clientY })}>
        <ThemeToggleButton theme={theme} onThemeChange={onThemeChange} ariaLabel={title} nativeTitle={false} onRevealEnd={onRevealEnd} />
      </span>
    </Tooltip>
  );
}

function IconButton({ label, onClick, children, color }: { label: string; onClick: () => void; children: ReactNode; color?: string }) {
  return (
    <Tip title={label}>
      <button type="button" aria-label={label} onClick={onClick} className={buttonClass} style={color ? { color } : undefined}>
        {children}
      </button>
    </Tip>
  );
}

/** The header's button row; the canvas top bar uses it too, in its own colours. */
export function HeaderActions({ showConfig = true, variant = 'default', onOpenShortcuts, onOpenPlugins }: HeaderActionsProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const language = useResolvedLanguage();
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const user = useSessionStore((s) => s.session?.user);
  const palette = useCanvasColors();
  const color = variant === 'canvas' ? palette.node.text : undefined;

  const toEnglish = language === 'zh-CN';
  const switchLabel = t('topNav.switchLanguage', { language: t(toEnglish ? 'locale.enUS' : 'locale.zhCN') });
  const themeLabel = t(theme === 'dark' ? 'topNav.lightTheme' : 'topNav.darkTheme');
  const userName = user ? String(user.username || user.email || '') : '';
  const email = user?.email ? String(user.email) : '';

  // The dialog opens over whatever page is shown, a canvas included.
  const openSettings = () => useAiConfigStore.getState().openConfigDialog(false);
  const signOut = async () => {
    await useSessionStore.getState().logout();
    void navigate('/login', { replace: true });
  };

  return (
    <div className="flex shrink-0 items-center gap-1" data-testid="header-actions">
      {onOpenPlugins && (
        <IconButton label={t('topNav.plugins')} onClick={onOpenPlugins} color={color}>
          <Puzzle size={18} aria-hidden />
        </IconButton>
      )}
      <Tip title={t('topNav.docs')}>
        <a
          href={docsUrl}
          target="_blank"
          rel="noopener noreferrer"
          aria-label={t('topNav.docs')}
          className={buttonClass}
          style={color ? { color } : undefined}
        >
          <BookOpen size={18} aria-hidden />
        </a>
      </Tip>
      {showConfig && (
        <IconButton label={t('navigation.config')} onClick={openSettings} color={color}>
          <Settings2 size={18} aria-hidden />
        </IconButton>
      )}
      <Tip title={switchLabel}>
        <button
          type="button"
          aria-label={switchLabel}
          onClick={() => setLanguage(toEnglish ? 'en-US' : 'zh-CN')}
          className={buttonClass}
          style={color ? { color } : undefined}
        >
          {toEnglish ? '中' : 'EN'}
        </button>
      </Tip>
      <ThemeTip title={themeLabel} color={color} theme={theme} onThemeChange={setTheme} />
      {user && (
        <>
          <span
            data-testid="header-user"
            title={email}
            className="hidden max-w-[150px] truncate px-1 text-sm text-muted-foreground min-[1400px]:inline"
            style={color ? { color } : undefined}
          >
            {userName}
          </span>
          <IconButton label="退出登录" onClick={() => void signOut()} color={color}>
            <LogOut size={18} aria-hidden />
          </IconButton>
        </>
      )}
      <Tip title={t('version.checkUpdates')} placement={onOpenShortcuts ? 'bottom' : 'bottomRight'}>
        {/* The updater's page side is not here yet; its home is the settings page. */}
        <button
          type="button"
          aria-label={t('version.checkUpdates')}
          onClick={() => void navigate('/config')}
          className={buttonClass}
          style={color ? { color } : undefined}
        >
          <RefreshCw size={18} aria-hidden />
        </button>
      </Tip>
      {onOpenShortcuts && (
        <IconButton label={t('topNav.shortcuts')} onClick={onOpenShortcuts} color={color}>
          <Keyboard size={18} aria-hidden />
        </IconButton>
      )}
    </div>
  );
}
