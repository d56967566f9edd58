// A text node's view: its shown text (the primary alternative when there are several), the
// editor typing goes into, and the spread-out cards of the other alternatives.
import { Star } from 'lucide-react';
import { useEffect, useRef, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';

import type { CanvasNode } from '../canvas-model/types';
import { MentionTextArea } from '../composer/prompt/MentionTextArea';
import { BatchStack, BatchToggle, cardStyle, itemsOf, Spinner, stop, str, type BatchItem, type NodeViewHandlers } from './NodeContent';
import { WithMentionReferences } from './mentionReferencesContext';
import { selectionBlue, type CanvasColors } from './palette';
import { primaryTextItem, shownText } from './textAlternatives';

function BatchTextStatus({ item, colors }: { item: BatchItem; colors: CanvasColors }) {
  const { t } = useTranslation();
  if (item.status === 'error') return <div className="text-sm text-red-500">{str(item.errorDetails) || t('canvas.node.failed')}</div>;
  if (item.status === 'loading')
    return (
      <div className="flex flex-col items-center gap-2" style={{ color: colors.node.placeholder }}>
        <Spinner colors={colors} size="40px" />
        {t('canvas.node.generating')}
      </div>
    );
  return <div style={{ color: colors.node.placeholder }}>{t('apiErrors.noContent')}</div>;
}

export function TextNodeContent({
  node,
  editing,
  expanded,
  colors,
  handlers,
  onEndEditing,
}: {
  node: CanvasNode;
  editing: boolean;
  expanded: boolean;
  colors: CanvasColors;
  handlers: NodeViewHandlers;
  onEndEditing(): void;
}) {
  const { t } = useTranslation();
  const items = itemsOf(node.metadata.texts);
  const primary = primaryTextItem(node.metadata) as BatchItem | undefined;
  const shown = shownText(node.metadata);
  const fontSize = Number(node.metadata.fontSize) || 14;
  const style: CSSProperties = {
    fontSize,
    lineHeight: `${Math.round(fontSize * 1.65)}px`,
    fontFamily: 'ui-monospace, SFMono-Regular, Menlo, monospace',
    padding: 16,
    paddingTop: items.length > 1 ? 56 : 16,
    color: colors.node.text,
  };
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (!editing || !area.current) return;
    area.current.focus();
    const end = area.current.value.length;
    area.current.setSelectionRange(end, end);
  }, [editing]);
  return (
    <>
      {items.length > 1 && <BatchStack count={items.length} expanded={expanded} colors={colors} />}
      {editing ? (
        <WithMentionReferences node={node}>
          {(references) => (
            <MentionTextArea
              ref={area}
              data-canvas-no-zoom
              data-canvas-shortcuts-ignore
              className="h-full w-full resize-none bg-transparent outline-none"
              style={style}
              value={shown}
              references={references}
              onChange={(text) => handlers.onContentChange(node.id, text)}
              onBlur={onEndEditing}
              onKeyDown={(e) => e.key === 'Escape' && onEndEditing()}
              onPointerDown={stop}
            />
          )}
        </WithMentionReferences>
      ) : shown ? (
        <div data-canvas-no-zoom className="h-full w-full overflow-auto whitespace-pre-wrap break-words" style={style}>
          {shown}
        </div>
      ) : primary ? (
        <div className="flex h-full items-center justify-center" style={style}>
          <BatchTextStatus item={primary} colors={colors} />
        </div>
      ) : (
        <div className="flex h-full items-center justify-center text-sm" style={{ color: colors.node.placeholder }}>
          {t('canvas.node.editText')}
        </div>
      )}
      {items.length > 1 && (
        <BatchToggle
          label={t('canvas.controls.texts', { count: items.length })}
          name={t(expanded ? 'canvas.node.textBatchExpanded' : 'canvas.node.textBatchCollapsed')}
          onClick={() => handlers.onToggleBatch(node.id)}
        />
      )}
      {expanded &&
        items
          .filter((i) => i !== primary)
          .map((item, i) => (
            <div
              key={item.id}
              data-batch-card={item.id}
              className="absolute flex flex-col overflow-hidden rounded-[24px] border"
              style={{ ...cardStyle(i, items.length, node), background: colors.node.panel, borderColor: colors.node.stroke }}
              onPointerDown={stop}
            >
              {item.content ? (
                <>
                  <div data-canvas-no-zoom className="min-h-0 flex-1 overflow-auto whitespace-pre-wrap" style={style}>
                    {str(item.content)}
                  </div>
                  <button
                    type="button"
                    className="m-3 inline-flex items-center gap-1 self-start rounded-lg px-2 py-1 text-xs"
                    style={{ color: colors.node.text }}
                    onClick={() => handlers.onSetBatchPrimary(node.id, item.id)}
                  >
                    <Star size={14} color={selectionBlue} aria-hidden />
                    {t('canvas.node.setPrimaryText')}
                  </button>
                </>
              ) : (
                <div className="flex h-full items-center justify-center">
                  <BatchTextStatus item={item} colors={colors} />
                </div>
              )}
            </div>
          ))}
    </>
  );
}
