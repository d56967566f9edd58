// The band along the top of the canvas: side-panel toggle, home, the canvas menu and the title
// on the left; the balance chip, the header's buttons and a separator on the right.
import { App as AntdApp, Dropdown, type MenuProps } from 'antd';
import { Home as HomeIcon, Menu as MenuIcon, PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { memo, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { AccountBalanceChip } from '../../account/AccountBalanceChip';
import { docsUrl } from '../../app/deployment';
import { HeaderActions } from '../../app/layout/HeaderActions';
import { useCanvasColors } from '../../canvas/palette';
import { messageOf } from '../../shell/bridge';
import { openExternalPage } from '../../shell/opener';
import { canvasMenuRows, type CanvasMenuAction } from './canvasMenuItems';
import { ShortcutsDialog } from './ShortcutsDialog';
import { topBarShortcutRows } from './shortcutRows';
import { TitleEditor, type TitleEditorProps } from './TitleEditor';

export interface CanvasTopBarProps extends TitleEditorProps {
  canUndo: boolean;
  canRedo: boolean;
  onHome(): void;
  onProjects(): void;
  onCreateProject(): void;
  onDeleteProject(): void;
  onExportProject(): void;
  onImportImage(): void;
  onOpenPlugins?(): void;
  onUndo(): void;
  onRedo(): void;
  /** With `onToggleSidePanel`, the side-panel toggle shows; without it the button is left out. */
  sidePanelOpen?: boolean;
  onToggleSidePanel?(): void;
}

function RoundButton({ label, size, bordered, onClick, children, name }: { label: string; size: number; bordered?: boolean; onClick(): void; children: ReactNode; name: string }) {
  const colors = useCanvasColors();
  return (
    <button
      type="button"
      data-top-bar-button={name}
      aria-label={label}
      title={label}
      className="flex shrink-0 items-center justify-center rounded-full transition-colors hover:bg-[var(--hover)]"
      style={{ width: size, height: size, border: bordered ? `1px solid ${colors.toolbar.border}` : undefined, color: colors.node.text, ['--hover' as string]: colors.toolbar.itemHover } as CSSProperties}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

const headerButtonsOwnGround = [
  'pointer-events-auto flex shrink-0 items-center gap-2',
  '[&_[data-testid=header-actions]_button]:[background:var(--button-ground)]',
  '[&_[data-testid=header-actions]_a]:[background:var(--button-ground)]',
  '[&_[data-testid=header-actions]_button]:[box-shadow:inset_0_0_0_1px_var(--button-edge)]',
  '[&_[data-testid=header-actions]_a]:[box-shadow:inset_0_0_0_1px_var(--button-edge)]',
  '[&_[data-testid=header-actions]_button:hover]:[background:var(--button-hover)]',
  '[&_[data-testid=header-actions]_a:hover]:[background:var(--button-hover)]',
].join(' ');

// The header's buttons and the shortcuts dialog show nothing of the canvas: a change of the title
// or of the undo state does not render them.
const TopBarActions = memo(function TopBarActions({ onOpenPlugins }: { onOpenPlugins?(): void }) {
  const colors = useCanvasColors();
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  return (
    <>
      {/* The header's buttons float over nodes here: each gets a ground of its own. */}
      <div
        data-canvas-no-zoom
        data-canvas-top-bar-right
        className={headerButtonsOwnGround}
        style={{ ['--button-ground' as string]: colors.toolbar.panel, ['--button-edge' as string]: colors.toolbar.border, ['--button-hover' as string]: colors.toolbar.itemHover } as CSSProperties}
      >
        <AccountBalanceChip />
        <HeaderActions variant="canvas" onOpenShortcuts={() => setShortcutsOpen(true)} onOpenPlugins={onOpenPlugins} />
        <span aria-hidden className="h-6 w-px" style={{ background: colors.toolbar.border }} />
      </div>
      <ShortcutsDialog name="canvas" open={shortcutsOpen} rows={topBarShortcutRows} look="caps" onClose={() => setShortcutsOpen(false)} />
    </>
  );
});

export function CanvasTopBar(props: CanvasTopBarProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const { message } = AntdApp.useApp();
  const openDocs = () =>
    openExternalPage(docsUrl).catch((error: unknown) => {
      const text = messageOf(error);
      void message.error(text ? t('canvas.docsOpenFailed', { message: text }) : t('canvas.docsOpenFailedBrowser'));
    });
  const run = (action: CanvasMenuAction) => {
    if (action === 'docs') void openDocs();
    else props[action]();
  };
  const items: MenuProps['items'] = canvasMenuRows(props).map((row) =>
    row.kind === 'divider'
      ? { type: 'divider', key: row.key }
      : {
          key: row.key,
          danger: row.danger,
          disabled: row.disabled,
          label: (
            <span data-canvas-menu-item={row.key} className="flex min-w-[180px] items-center justify-between gap-6">
              <span>{t(row.labelKey)}</span>
              {row.hint && <span className="text-xs opacity-55">{row.hint}</span>}
            </span>
          ),
        },
  );
  const actionOf = new Map(canvasMenuRows(props).flatMap((r) => (r.kind === 'item' ? [[r.key, r.action] as const] : [])));
  const panelLabel = t(props.sidePanelOpen ? 'canvas.collapsePanel' : 'canvas.expandPanel');

  return (
    <div data-canvas-top-bar data-canvas-bar="top" className="pointer-events-none absolute inset-x-0 top-0 z-40 flex h-16 items-center justify-between gap-4 px-4">
      <div
        data-canvas-no-zoom
        data-canvas-top-bar-left
        className="pointer-events-auto flex min-w-0 items-center gap-1.5 rounded-2xl border px-2 py-1.5 shadow-sm"
        style={{ background: colors.toolbar.panel, borderColor: colors.toolbar.border }}
      >
        {props.onToggleSidePanel && (
          <RoundButton name="side-panel" label={panelLabel} size={28} onClick={props.onToggleSidePanel}>
            {props.sidePanelOpen ? <PanelLeftClose size={15} aria-hidden /> : <PanelLeftOpen size={15} aria-hidden />}
          </RoundButton>
        )}
        <RoundButton name="home" label={t('canvas.home')} size={32} bordered onClick={props.onHome}>
          <HomeIcon size={15} aria-hidden />
        </RoundButton>
        <Dropdown trigger={['click']} placement="bottomLeft" menu={{ items, onClick: ({ key }) => run(actionOf.get(key)!) }} rootClassName="canvas-top-bar-menu">
          <button
            type="button"
            data-top-bar-button="menu"
            aria-label={t('canvas.openMenu')}
            title={t('canvas.openMenu')}
            className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg transition-colors hover:bg-[var(--hover)]"
            style={{ color: colors.node.text, ['--hover' as string]: colors.toolbar.itemHover } as CSSProperties}
          >
            <MenuIcon size={16} aria-hidden />
          </button>
        </Dropdown>
        <TitleEditor {...props} />
      </div>
      <TopBarActions onOpenPlugins={props.onOpenPlugins} />
    </div>
  );
}
