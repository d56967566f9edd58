// The project title: a button that a double click turns into a field. The page holds the draft
// and decides what finishing and cancelling do.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';

import { useCanvasColors } from '../../canvas/palette';
import { useOutsidePress } from '../useOutsidePress';
import { Tooltip } from '../../app/tooltip/Tooltip';

export interface TitleEditorProps {
  title: string;
  titleDraft: string;
  isTitleEditing: boolean;
  onTitleDraftChange(text: string): void;
  onStartTitleEditing(): void;
  onFinishTitleEditing(): void;
  onCancelTitleEditing(): void;
}

export function TitleEditor({ title, titleDraft, isTitleEditing, onTitleDraftChange, onStartTitleEditing, onFinishTitleEditing, onCancelTitleEditing }: TitleEditorProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const areaRef = useRef<HTMLDivElement>(null);
  useOutsidePress(isTitleEditing, [areaRef], onFinishTitleEditing);
  return (
    <div ref={areaRef} data-canvas-title-area className="flex min-w-0 items-center" style={{ maxWidth: 280 }}>
      {isTitleEditing ? (
        <input
          data-canvas-title-input
          data-canvas-shortcuts-ignore
          autoFocus
          value={titleDraft}
          aria-label={t('canvas.renameHint')}
          className="h-8 w-[280px] min-w-0 rounded-lg border bg-transparent px-2 text-sm font-medium outline-none"
          style={{ borderColor: colors.toolbar.border, color: colors.node.text }}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => onTitleDraftChange(e.target.value)}
          onBlur={onFinishTitleEditing}
          onKeyDown={(e) => {
            if (e.nativeEvent.isComposing) return;
            if (e.key === 'Enter') {
              e.preventDefault();
              onFinishTitleEditing();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              onCancelTitleEditing();
            }
          }}
        />
      ) : (
        <Tooltip title={t('canvas.renameHint')} mouseEnterDelay={0.4}>
          <button
            type="button"
            data-canvas-title
            className="h-8 min-w-0 max-w-full truncate rounded-lg px-2 text-left text-sm font-medium"
            style={{ color: colors.node.text }}
            onDoubleClick={onStartTitleEditing}
          >
            {title}
          </button>
        </Tooltip>
      )}
    </div>
  );
}
