import { BookOpen, Keyboard, LogOut, Puzzle, RefreshCw, Settings2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';

import { useSessionStore } from '../../account/sessionStore';
import { useUpdaterStore } from '../../account/updates/updaterStore';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { useCanvasColors } from '../../canvas/palette';
import { docsUrl } from '../deployment';
import { setLanguage, useResolvedLanguage } from '../i18n';
import { ThemeToggleButton } from '../theme/ThemeToggleButton';
import { useThemeStore, type Theme } from '../theme/themeStore';
import { Tooltip, type TooltipProps } from '../tooltip/Tooltip';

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
 * The theme switch with its tooltip, which the switch closes (a native title would keep the old
 * text on screen). During the reveal no element takes the pointer, so hover state is stale after
 * it, and the web view's next hit test can enter the button again where the pointer never moved:
 * the tooltip stays closed until the pointer has been outside the switch.
 */
function ThemeTip({ title, color, theme, onThemeChange }: { title: string; color?: string; theme: Theme; onThemeChange(theme: Theme): void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const closedBySwitch = useRef(false);
  const inside = (p: { x: number; y: number } | null) => {
    const r = box.current?.getBoundingClientRect();
    return !!r && !!p && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
  };
  // Tracked even while the tooltip is closed: the reveal can make the page see a leave, close it,
  // and the pointer then moves on before the reveal ends.
  useEffect(() => {
    const track = (e: PointerEvent) => {
      pointer.current = { x: e.clientX, y: e.clientY };
      if (!inside(pointer.current)) closedBySwitch.current = false;
    };
    window.addEventListener('pointermove', track, true);
    return () => window.removeEventListener('pointermove', track, true);
  }, []);
  const onOpenChange = (next: boolean) => {
    if (next && closedBySwitch.current) return;
    setOpen(next);
  };
  const onSwitch = () => {
    closedBySwitch.current = true;
    setOpen(false);
  };
  // A pointer that left during the reveal may enter again and see the tooltip.
  const onRevealEnd = () => {
    if (!inside(pointer.current)) closedBySwitch.current = false;
  };
  return (
    <Tooltip title={title} placement="bottom" mouseEnterDelay={0.2} autoAdjustOverflow open={open} onOpenChange={onOpenChange}>
      <span
        ref={box}
        style={color ? { color } : undefined}
        className="inline-flex"
        onPointerEnter={(e) => (pointer.current = { x: e.clientX, y: e.clientY })}
        onClickCapture={onSwitch}
      >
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

/** Checks for updates with the dialog open; spins while checking, a green dot while one is offered. */
function UpdateButton({ label, color, placement }: { label: string; color?: string; placement: TooltipProps['placement'] }) {
  const status = useUpdaterStore((s) => s.status);
  return (
    <Tip title={label} placement={placement}>
      <button
        type="button"
        aria-label={label}
        data-update-status={status}
        onClick={() => void useUpdaterStore.getState().checkForUpdates(true)}
        className={buttonClass}
        style={color ? { color } : undefined}
      >
        <RefreshCw size={18} aria-hidden className={status === 'checking' ? 'animate-spin' : undefined} />
        {status === 'available' && (
          <span aria-hidden data-update-dot className="absolute right-1.5 top-1.5 h-2 w-2 rounded-full bg-green-500" />
        )}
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
      <UpdateButton label={t('version.checkUpdates')} color={color} placement={onOpenShortcuts ? 'bottom' : 'bottomRight'} />
      {onOpenShortcuts && (
        <IconButton label={t('topNav.shortcuts')} onClick={onOpenShortcuts} color={color}>
          <Keyboard size={18} aria-hidden />
        </IconButton>
      )}
    </div>
  );
}
