// The configuration node's panel: a rich editor whose mentions are stored as node tokens.
import { X } from 'lucide-react';
import { useEffect, useMemo, useRef } from 'react';
import { EditorPanelFrame } from './CanvasGuard';
import { useTranslation } from 'react-i18next';
import { isMinimaxH3Model } from '../../ai/modelRouting';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { CanvasNode } from '../../canvas-model/types';
import { useCanvasColors } from '../../canvas/palette';
import { composerContentNodes, createNodeMentionChip } from './chips';
import { ConnectedReferencesBar } from './ConnectedReferencesBar';
import { nodeChipAttribute, serializeComposer } from './editorDom';
import { ImagePreviewDialog, useImagePreview } from './ImagePreviewDialog';
import { ComposerMentionMenu, composerRow, useGroupCountText } from './MentionMenus';
import { filterComposerCandidates } from './mentionText';
import { placeComposerMenu } from './menuPlacement';
import { useMentionEditor } from './useMentionEditor';

export interface PromptComposerProps {
  nodeId: string;
  nodes: readonly CanvasNode[];
  value: string;
  inputs: readonly UpstreamInput[];
  connectedNodes?: readonly CanvasNode[];
  onChange(text: string): void;
  onClose(): void;
  onDisconnectReference(sourceNodeId: string, nodeId: string): void;
  onStartReferenceSelection(nodeId: string): void;
}

const noConnections: readonly CanvasNode[] = [];

/** The H3 video note of a configuration node, or nothing. */
export function h3ComposerNote(node: CanvasNode | undefined): string | null {
  const m = node?.metadata;
  if (!m || m.generationMode !== 'video' || typeof m.model !== 'string' || !isMinimaxH3Model(m.model)) return null;
  return m.videoReferenceMode === 'first-last'
    ? '首尾帧：按顺序添加两张图片，第 1 张是首帧，第 2 张是尾帧。'
    : '文生视频无需图片；参考图模式可添加 1-9 张图片。';
}

export function PromptComposer(props: PromptComposerProps) {
  const { nodeId, nodes, value, inputs, onChange, onClose } = props;
  const connectedNodes = props.connectedNodes ?? noConnections;
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const countText = useGroupCountText();
  const { preview, show: showPreview, close: closePreview } = useImagePreview();
  const node = useMemo(() => nodes.find((n) => n.id === nodeId), [nodes, nodeId]);
  const note = h3ComposerNote(node);
  const editorBox = useRef<HTMLDivElement>(null);

  const { ref, element, controller, menu, rowHandlers } = useMentionEditor<UpstreamInput>({
    chipAttribute: nodeChipAttribute,
    serialize: serializeComposer,
    candidates: () => inputs,
    filter: filterComposerCandidates,
    createChip: (input) => createNodeMentionChip(input, inputs, colors, showPreview),
    onChange,
  });

  // Never rebuilt while focused, so typing is not disturbed.
  useEffect(() => {
    const c = controller.current;
    if (!c || c.hasFocus()) return;
    c.setContent(composerContentNodes(value, inputs, colors, showPreview));
  }, [value, inputs, colors, element, controller]);

  // Focused, it still lets go of the chips of inputs that went away, and stores the text without them.
  useEffect(() => {
    const c = controller.current;
    if (!c || !c.hasFocus()) return;
    const fed = new Set(inputs.map((i) => i.nodeId));
    const gone = [...c.root.querySelectorAll(`[${nodeChipAttribute}]`)].filter((chip) => !fed.has(chip.getAttribute(nodeChipAttribute) ?? ''));
    if (gone.length === 0) return;
    for (const chip of gone) chip.remove();
    c.afterEdit();
  }, [inputs, controller]);

  // The editor's box within the panel: its wrapper is the one the panel positions. Reading it
  // forces a layout, so only an open menu asks.
  const place = menu.open && editorBox.current ? placeComposerMenu(editorBox.current) : { left: 8, top: 0 };
  const rows = menu.open ? menu.rows.map((i) => composerRow(i, inputs, countText)) : [];

  return (
    <EditorPanelFrame data-prompt-composer className="relative p-4">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h3 className="text-sm font-semibold">{t('canvas.composer.title')}</h3>
          <p className="mt-0.5 text-xs" style={{ color: colors.node.muted }}>
            {t('canvas.composer.description')}
          </p>
        </div>
        <button type="button" aria-label={t('canvas.createMenu.close')} className="rounded-md p-1 hover:opacity-80" style={{ color: colors.node.muted }} onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <ConnectedReferencesBar
        nodeId={nodeId}
        nodes={nodes}
        connectedNodes={connectedNodes}
        onDisconnect={props.onDisconnectReference}
        onStartSelection={props.onStartReferenceSelection}
      />
      {note && (
        <p data-composer-note className="rounded-lg px-3 py-2 text-xs" style={{ background: colors.node.fill, color: colors.node.muted }}>
          {note}
        </p>
      )}
      <div ref={editorBox} className="relative">
        <div
          ref={ref}
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-label={t('canvas.composer.title')}
          className="overflow-y-auto rounded-xl border px-3 py-2 text-sm outline-none"
          style={{ minHeight: 112, maxHeight: 288, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', lineHeight: 1.7, borderColor: colors.node.stroke, background: colors.node.fill }}
        />
        {!value.trim() && (
          <div className="pointer-events-none absolute left-3 top-2 text-sm" style={{ color: colors.node.placeholder, lineHeight: 1.7 }}>
            {t('canvas.composer.placeholder')}
          </div>
        )}
      </div>
      {menu.open && (
        <ComposerMentionMenu
          rows={rows}
          active={menu.active}
          left={place.left}
          top={place.top}
          {...rowHandlers}
        />
      )}
      <ImagePreviewDialog preview={preview} onClose={closePreview} />
    </EditorPanelFrame>
  );
}
