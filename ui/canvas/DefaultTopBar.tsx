// The top bar a canvas shows when no `topBar` slot is given: the way home, the title (renamed
// by a double click), undo and redo, the minimap switch and the zoom; the balance chip and the
// header actions on the right.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Home as HomeIcon } from 'lucide-react';
import { useNavigate } from 'react-router-dom';

import { AccountBalanceChip } from '../account/AccountBalanceChip';
import { HeaderActions } from '../app/layout/HeaderActions';
import type { CanvasPageApi } from './pageApi';

export function DefaultTopBar({ api }: { api: CanvasPageApi }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const navigate = useNavigate();
  const shown = api.title || t('canvas.projectPage.untitledCanvas');
  return (
    <>
    <div data-canvas-no-zoom className="absolute right-4 top-4 z-40 flex items-center gap-2">
      <AccountBalanceChip />
      <HeaderActions variant="canvas" />
    </div>
    <div data-canvas-no-zoom className="absolute left-4 top-4 z-40 flex items-center gap-2 rounded-xl border border-border bg-background/90 px-3 py-1.5 text-sm shadow">
      <button type="button" className="flex h-8 w-8 items-center justify-center rounded-full border border-border" aria-label={t('canvas.home')} title={t('canvas.home')} onClick={() => navigate('/')}>
        <HomeIcon size={16} aria-hidden />
      </button>
      {editing ? (
        <input
          data-canvas-shortcuts-ignore
          autoFocus
          value={draft}
          className="bg-transparent outline-none"
          onChange={(e) => setDraft(e.target.value)}
          onBlur={() => {
            api.commitTitleEditing(draft);
            setEditing(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.currentTarget.blur();
            if (e.key === 'Escape') setEditing(false);
          }}
        />
      ) : (
        <span
          data-canvas-title
          title={t('canvas.renameHint')}
          onDoubleClick={() => {
            setDraft(shown);
            setEditing(true);
          }}
        >
          {shown}
        </span>
      )}
      <button type="button" className="rounded px-2 disabled:opacity-40" disabled={!api.canUndo} onClick={api.undo}>
        {t('canvas.undo')}
      </button>
      <button type="button" className="rounded px-2 disabled:opacity-40" disabled={!api.canRedo} onClick={api.redo}>
        {t('canvas.redo')}
      </button>
      <button type="button" className="rounded px-2" aria-pressed={api.isMiniMapOpen} onClick={api.toggleMiniMap}>
        {t(api.isMiniMapOpen ? 'canvas.miniMapClose' : 'canvas.miniMapOpen')}
      </button>
      <span className="tabular-nums opacity-60">{Math.round(api.viewport.k * 100)}%</span>
    </div>
    </>
  );
}
