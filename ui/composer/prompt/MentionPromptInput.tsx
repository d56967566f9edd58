// The panel's rich editor: mentions are the plain labels of the node's active references.
import { useEffect, useMemo, type CSSProperties } from 'react';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import { useCanvasColors } from '../../canvas/palette';
import { createLabelChip, labelContentNodes } from './chips';
import { labelChipAttribute, serializePromptInput } from './editorDom';
import { ImagePreviewDialog, useImagePreview } from './ImagePreviewDialog';
import { PromptMentionMenu, referenceRow } from './MentionMenus';
import { activeLabelIndex, filterReferenceCandidates } from './mentionText';
import { placePromptMenu } from './menuPlacement';
import { useMentionEditor } from './useMentionEditor';

export interface MentionPromptInputProps {
  value: string;
  references: readonly NodeReference[];
  onChange(text: string): void;
  onSubmit?: () => void;
  className?: string;
  style?: CSSProperties;
  placeholder?: string;
}

export function MentionPromptInput({ value, references, onChange, onSubmit, className, style, placeholder }: MentionPromptInputProps) {
  const colors = useCanvasColors();
  const { preview, show: showPreview, close: closePreview } = useImagePreview();
  const index = useMemo(() => activeLabelIndex(references), [references]);
  const labelsKey = index.labels.join('\u0000');
  const active = useMemo(() => references.filter((r) => r.active), [references]);

  const { ref, element, controller, menu, rowHandlers } = useMentionEditor<NodeReference>({
    chipAttribute: labelChipAttribute,
    serialize: serializePromptInput,
    candidates: () => active,
    filter: filterReferenceCandidates,
    createChip: (r) => createLabelChip(r, colors, showPreview),
    onChange,
    onSubmit,
    trackCaretRect: true,
  });

  // Rebuilt from the value unless, while it has focus, the value is one this editor sent itself:
  // rebuilding then would drop the keys typed since and put the caret at the start.
  useEffect(() => {
    const c = controller.current;
    if (!c || (c.hasFocus() && c.sentItself(value))) return;
    c.setContent(labelContentNodes(value, index, colors, showPreview));
    // index changes with every new reference list; its labels are what matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value, labelsKey, colors, element, controller]);

  const place = menu.open ? placePromptMenu(menu.rect, { width: window.innerWidth, height: window.innerHeight }) : null;
  return (
    <div className="relative min-w-0 flex-1">
      <div
        ref={ref}
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-placeholder={placeholder}
        data-prompt-input
        className={`outline-none ${className ?? ''}`}
        style={{ whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', overflowY: 'auto', ...style }}
      />
      {!value && placeholder && (
        <div className="pointer-events-none absolute left-0 top-0 select-none" style={{ color: colors.node.placeholder, padding: style?.padding, fontSize: style?.fontSize, lineHeight: style?.lineHeight }}>
          {placeholder}
        </div>
      )}
      {place && (
        <PromptMentionMenu
          rows={menu.rows.map(referenceRow)}
          active={menu.active}
          left={place.left}
          top={place.top}
          {...rowHandlers}
        />
      )}
      <ImagePreviewDialog preview={preview} onClose={closePreview} />
    </div>
  );
}
