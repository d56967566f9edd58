import { RefreshCw } from 'lucide-react';
import { useEffect } from 'react';

import { useCanvasColors } from '../canvas/palette';
import { balanceTooltip, formatBalance } from './balance';
import { useSessionStore } from './sessionStore';
import { Tooltip } from '../app/tooltip/Tooltip';

const refresh = () => void useSessionStore.getState().refreshUser();

/** The account's remaining credit, refreshed on mount, on sign-in changes and on every window focus. */
export function AccountBalanceChip() {
  const colors = useCanvasColors();
  const user = useSessionStore((s) => s.session?.user);
  const signedIn = !!user;
  const syncing = useSessionStore((s) => s.syncingBalance);

  useEffect(() => {
    if (!signedIn) return undefined;
    refresh();
    window.addEventListener('focus', refresh);
    return () => window.removeEventListener('focus', refresh);
  }, [signedIn]);

  if (!user) return null;
  const balance = user.balance;
  return (
    <section
      aria-label="Velmora 账户余额"
      className="flex h-12 w-[148px] shrink-0 items-center justify-between gap-2 rounded-xl border px-3"
      style={{ borderColor: colors.toolbar.border, background: colors.toolbar.panel, color: colors.node.text }}
    >
      <div className="flex min-w-0 flex-col leading-tight">
        <span className="flex items-center gap-1.5 text-[11px]" style={{ color: colors.node.muted }}>
          <span aria-hidden className="size-1.5 rounded-full bg-emerald-500" />
          剩余额度
        </span>
        <Tooltip title={balanceTooltip(balance)}>
          <span data-testid="balance-value" aria-live="polite" className="truncate text-[17px] font-semibold tabular-nums">
            {formatBalance(balance)}
          </span>
        </Tooltip>
      </div>
      <Tooltip title="刷新余额">
        <button
          type="button"
          aria-label="刷新余额"
          disabled={syncing}
          onClick={refresh}
          className="inline-flex size-7 shrink-0 items-center justify-center rounded-md disabled:opacity-60"
          style={{ color: colors.node.muted }}
        >
          <RefreshCw size={14} className={syncing ? 'animate-spin' : undefined} aria-hidden />
        </button>
      </Tooltip>
    </section>
  );
}
