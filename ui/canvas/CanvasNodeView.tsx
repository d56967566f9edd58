// One node on the canvas: frame, title label, content, handles, resize corners, panel slot.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { formatBytes } from '../canvas-model/format';
import type { NodeReference } from '../canvas-model/nodeReferences';
import { getNodeTypeDefinition, type NodeTypeDefinition } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import { resizeRatio, resizeStep, type ResizeCorner, type ResizeStart } from './interactionMath';
import { itemsOf, NodeContent, type NodeViewHandlers } from './NodeContent';
import { useDraftedNode, useFlushDrafts } from './nodeDrafts';
import { selectionBlue, type CanvasColors } from './palette';
import { countNodeViewRender } from './renderStats';
import { callPluginHook } from './pluginCalls';
import { createPluginNodeContext, detachedPluginHost, type PluginHostApi } from '../extensions/bridges/pluginHost';
import { nodeTitleSpace } from './titleEditing';
import { sameNodeViewProps } from './viewProps';
import { WithMentionReferences } from './mentionReferencesContext';


export type ReferenceSelectionState = 'target' | 'disabled' | 'available';

export interface CanvasNodeViewProps {
  data: CanvasNode;
  /** Only plug-in types get the zoom; built-in views follow the world layer's legibility step. */
  scale?: number;
  isSelected: boolean;
  isRelated: boolean;
  isFocusRelated: boolean;
  isConnectionTarget: boolean;
  isConnecting: boolean;
  referenceSelectionState?: ReferenceSelectionState;
  showPanel: boolean;
  groupChildCount: number;
  isGroupDropTarget: boolean;
  batchExpanded: boolean;
  showImageInfo: boolean;
  /** The version of its type's registration (`nodeTypeVersion`). */
  typeVersion: number;
  colors: CanvasColors;
  handlers: NodeViewHandlers;
  pluginHost?: unknown;
  renderPanel?: (node: CanvasNode, mentionReferences: readonly NodeReference[]) => ReactNode;
  renderNodeContent?: (node: CanvasNode) => ReactNode;
}

const corners: ResizeCorner[] = ['top-left', 'top-right', 'bottom-left', 'bottom-right'];
const str = (v: unknown) => (typeof v === 'string' ? v : '');

function TitleLabel({ node, handlers, colors, onEditingChange }: { node: CanvasNode; handlers: NodeViewHandlers; colors: CanvasColors; onEditingChange(v: boolean): void }) {
  const { t } = useTranslation();
  const untitled = t('canvas.node.untitled');
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(node.title);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => setDraft(node.title), [node.title]);
  useEffect(() => onEditingChange(editing), [editing, onEditingChange]);
  useEffect(() => {
    if (!editing) return;
    input.current?.focus();
    input.current?.select();
    const outside = (e: PointerEvent) => {
      if (e.target !== input.current) input.current?.blur();
    };
    window.addEventListener('pointerdown', outside, true);
    return () => window.removeEventListener('pointerdown', outside, true);
  }, [editing]);
  const commit = () => {
    const value = draft.trim() || node.title || untitled;
    setDraft(value);
    setEditing(false);
    if (value !== node.title) handlers.onTitleChange(node.id, value);
  };
  return (
    <div
      data-node-title
      className="absolute truncate text-sm"
      style={{ left: 12, top: -nodeTitleSpace, maxWidth: Math.max(node.width - 24, 0), color: colors.node.muted }}
      onPointerDown={(e) => {
        e.stopPropagation();
        // The title drags its node like the body; the middle button pans, and a field being typed in keeps the press.
        if (!editing && e.button !== 1) handlers.onMouseDown(e, node.id);
      }}
      onDoubleClick={(e) => {
        e.stopPropagation();
        setEditing(true);
      }}
    >
      {editing ? (
        <input
          ref={input}
          data-canvas-shortcuts-ignore
          maxLength={64}
          value={draft}
          className="rounded px-1 outline-none"
          style={{ background: colors.node.panel, color: colors.node.text, border: `1px solid ${colors.node.stroke}` }}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit();
            if (e.key === 'Escape') {
              setDraft(node.title);
              setEditing(false);
            }
          }}
        />
      ) : (
        <span title={t('canvas.node.renameHint')}>{node.title || untitled}</span>
      )}
    </div>
  );
}

function Handle({ side, visible, colors, onPress }: { side: 'source' | 'target'; visible: boolean; colors: CanvasColors; onPress(e: React.PointerEvent): void }) {
  return (
    <div
      data-handle={side}
      data-canvas-detail
      className="group/handle absolute flex items-center justify-center"
      style={{
        width: 48,
        height: 48,
        top: '50%',
        marginTop: -24,
        [side === 'source' ? 'right' : 'left']: -48,
        opacity: visible ? 1 : 0,
        pointerEvents: visible ? 'auto' : 'none',
        cursor: 'crosshair',
        zIndex: 2,
      }}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.stopPropagation();
        e.preventDefault();
        onPress(e);
      }}
    >
      <span
        className="block rounded-full transition-transform group-hover/handle:scale-125"
        style={{ width: 12, height: 12, border: `2px solid ${colors.node.muted}`, background: colors.node.panel }}
      />
    </div>
  );
}

function ResizeCorners({ node, handlers }: { node: CanvasNode; handlers: NodeViewHandlers }) {
  const startResize = (e: React.PointerEvent, corner: ResizeCorner) => {
    e.stopPropagation();
    e.preventDefault();
    const def = getNodeTypeDefinition(node.type);
    const keepRatio = (node.type === 'image' && !node.metadata.freeResize) || node.type === 'video' || callPluginHook(def, 'keepAspectRatio', node) === true;
    const start: ResizeStart = {
      corner,
      startLeft: node.position.x,
      startTop: node.position.y,
      startWidth: node.width,
      startHeight: node.height,
      keepRatio,
      ratio: resizeRatio(node),
    };
    const sx = e.clientX;
    const sy = e.clientY;
    handlers.onResizeStart(node.id);
    const move = (m: PointerEvent) => {
      const k = handlers.getScale();
      const step = resizeStep(start, (m.clientX - sx) / k, (m.clientY - sy) / k);
      handlers.onResize(node.id, step.width, step.height, step.position);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      handlers.onResizeEnd(node.id);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return (
    <>
      {corners.map((corner) => (
        <div
          key={corner}
          data-resize-corner={corner}
          data-canvas-detail
          className="absolute"
          style={{
            width: 28,
            height: 28,
            [corner.startsWith('top') ? 'top' : 'bottom']: -14,
            [corner.endsWith('left') ? 'left' : 'right']: -14,
            cursor: corner === 'top-left' || corner === 'bottom-right' ? 'nwse-resize' : 'nesw-resize',
            zIndex: 3,
          }}
          onPointerDown={(e) => e.button === 0 && startResize(e, corner)}
        />
      ))}
    </>
  );
}

function CanvasNodeViewImpl(p: CanvasNodeViewProps) {
  countNodeViewRender();
  const { t } = useTranslation();
  const { colors, handlers } = p;
  // Only the panel shows typed prompt text, and it reads the text itself: a keystroke in it does
  // not render the view. Plug-in content may show anything, so it gets every keystroke.
  const node = useDraftedNode(p.data, !getNodeTypeDefinition(p.data.type)?.Content);
  const flushDrafts = useFlushDrafts();
  const [hovered, setHovered] = useState(false);
  const [titleEditing, setTitleEditing] = useState(false);
  const [textEditing, setTextEditing] = useState(false);
  // The page takes the typed text in when the editor closes, not only when typing pauses.
  const endEditing = useCallback(() => {
    setTextEditing(false);
    flushDrafts();
  }, [flushDrafts]);
  const def = getNodeTypeDefinition(node.type);
  const m = node.metadata;
  const content = str(m.content);
  const isGroup = node.type === 'group';
  const refMode = p.referenceSelectionState !== undefined;
  const highlighted = p.isConnectionTarget || p.isSelected || p.isFocusRelated;
  const mediaWithContent = (node.type === 'image' || node.type === 'video') && Boolean(content);
  const batchRoot = itemsOf(m.images).length > 1 || itemsOf(m.texts).length > 1;

  useEffect(() => {
    if (!textEditing) return;
    const outside = (e: PointerEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(`[data-node-id="${CSS.escape(node.id)}"] textarea`)) setTextEditing(false);
    };
    window.addEventListener('pointerdown', outside, true);
    return () => window.removeEventListener('pointerdown', outside, true);
  }, [textEditing, node.id]);

  let borderColor: string;
  if (isGroup) borderColor = p.isGroupDropTarget || highlighted ? selectionBlue : colors.node.stroke;
  else if (node.type === 'image' && content) borderColor = highlighted ? selectionBlue : p.isRelated ? colors.node.muted : 'transparent';
  else borderColor = highlighted ? selectionBlue : p.isRelated ? colors.node.muted : def?.transparentBackground ? 'transparent' : colors.node.stroke;
  const shadows: string[] = [];
  if (isGroup && p.isGroupDropTarget) shadows.push(`0 0 0 2px ${selectionBlue}66`, `inset 0 0 0 9999px ${selectionBlue}10`);
  else if (highlighted) shadows.push(`0 0 0 1px ${selectionBlue}55`);
  else if (p.isRelated) shadows.push(`0 0 0 1px ${colors.node.muted}55`, '0 8px 24px rgba(0,0,0,.18)');
  const transparent = isGroup || mediaWithContent || def?.transparentBackground;
  // The fade along the bottom edge, over content that does not fill the node itself.
  const faded = !isGroup && !((node.type === 'image' || node.type === 'video' || node.type === 'audio') && content);
  const fade = `linear-gradient(to top, ${colors.canvas.background}66, transparent)`;

  const frame: CSSProperties = {
    left: node.position.x,
    top: node.position.y,
    width: node.width,
    height: node.height,
    zIndex: isGroup ? 5 : p.isSelected ? 50 : 10,
    cursor: refMode ? (p.referenceSelectionState === 'available' ? 'pointer' : 'not-allowed') : undefined,
  };
  const contentInteractive = !def?.interactionToggle || callPluginHook(def, 'forceInteractive', node) === true || !content || m.interactive === true;
  const handlesVisible = !refMode && (hovered || p.isSelected || p.isConnecting);
  const showTitle = !refMode && (p.isSelected || hovered || titleEditing);
  const host = (p.pluginHost as PluginHostApi | undefined) ?? detachedPluginHost;
  const hasContent = Boolean(def?.Content);
  const scale = p.scale ?? 1;
  const pluginContext = useMemo(
    () => (hasContent ? createPluginNodeContext(host, node, colors, scale, p.isSelected) : undefined),
    // A new registration of its type (an update, another plug-in's type of the same name) gives
    // the view a new context, so that the memoised content draws with the definition now registered.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [hasContent, host, node, colors, scale, p.isSelected, p.typeVersion],
  );
  const naturalW = Number(m.naturalWidth) || node.width;
  const naturalH = Number(m.naturalHeight) || node.height;
  const bytes = Number(m.bytes) || 0;

  return (
    <div
      data-node-id={node.id}
      data-node-type={node.type}
      className="absolute"
      style={frame}
      onPointerEnter={() => {
        setHovered(true);
        handlers.onHoverStart(node.id);
      }}
      onPointerLeave={() => {
        setHovered(false);
        handlers.onHoverEnd(node.id);
      }}
      onPointerDownCapture={(e) => !refMode && handlers.onSelectCapture(e, node.id)}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        if (!refMode) handlers.onContextMenu(e, node.id);
      }}
    >
      <div
        data-node-frame
        className="absolute inset-0 rounded-[24px]"
        style={{
          border: `2px ${isGroup ? 'dashed' : 'solid'} ${borderColor}`,
          background: transparent ? 'transparent' : colors.node.fill,
          boxShadow: shadows.join(', ') || undefined,
        }}
        onPointerDown={(e) => {
          if (refMode) {
            if (e.button === 0 && p.referenceSelectionState === 'available') handlers.onSelectReference(node.id);
            e.stopPropagation();
            return;
          }
          // The middle button belongs to the viewport's pan.
          if (e.button === 1) return;
          e.stopPropagation();
          handlers.onMouseDown(e, node.id);
        }}
        onDoubleClick={(e) => {
          e.stopPropagation();
          if (refMode) return;
          if ((def as { onDoubleClick?: unknown } | undefined)?.onDoubleClick && pluginContext) {
            callPluginHook(def as NodeTypeDefinition & { onDoubleClick(ctx: unknown): void }, 'onDoubleClick', pluginContext);
            return;
          }
          if (node.type === 'image' && content) handlers.onViewImage(node);
          else if (node.type === 'text') setTextEditing(true);
        }}
      >
        <div
          data-node-clip
          className={`absolute inset-0 rounded-[22px] ${batchRoot ? '' : 'overflow-hidden'}`}
          style={{ pointerEvents: contentInteractive ? undefined : 'none', color: colors.node.text, ['--node-fade' as string]: faded ? fade : undefined }}
        >
          <NodeContent
            node={node}
            colors={colors}
            handlers={handlers}
            editing={textEditing}
            expanded={p.batchExpanded}
            groupChildCount={p.groupChildCount}
            onEndEditing={endEditing}
            renderNodeContent={p.renderNodeContent}
            pluginContext={pluginContext}
          />
          {p.showImageInfo && node.type === 'image' && content && (
            <span className="pointer-events-none absolute bottom-3 right-3 rounded-md bg-black/60 px-2 py-0.5 text-xs text-white">
              {`${Math.round(naturalW)} x ${Math.round(naturalH)}${bytes > 0 ? ` · ${formatBytes(bytes)}` : ''}`}
            </span>
          )}
          {faded && <div data-node-fade aria-hidden className="pointer-events-none absolute inset-x-0 bottom-0 rounded-b-[22px]" style={{ height: 48, background: fade }} />}
        </div>
      </div>
      {refMode && (p.referenceSelectionState !== 'available' || hovered) && (
        <div
          className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-[24px] text-sm font-medium"
          style={{
            background: `color-mix(in srgb, ${colors.canvas.background} ${p.referenceSelectionState === 'target' ? 78 : p.referenceSelectionState === 'disabled' ? 60 : 34}%, transparent)`,
            boxShadow: p.referenceSelectionState === 'available' ? `inset 0 0 0 2px ${selectionBlue}` : undefined,
            color: colors.node.text,
          }}
        >
          {p.referenceSelectionState === 'target' ? t('canvas.references.selecting') : p.referenceSelectionState === 'available' ? t('canvas.references.choose') : null}
        </div>
      )}
      {showTitle && <TitleLabel node={node} handlers={handlers} colors={colors} onEditingChange={setTitleEditing} />}
      {!refMode && <ResizeCorners node={node} handlers={handlers} />}
      {!refMode && !isGroup && <Handle side="target" visible={handlesVisible} colors={colors} onPress={(e) => handlers.onConnectStart(e, node.id, 'target')} />}
      {!refMode && node.type !== 'config' && def?.hasSourceHandle !== false && (
        <Handle side="source" visible={handlesVisible} colors={colors} onPress={(e) => handlers.onConnectStart(e, node.id, 'source')} />
      )}
      {p.showPanel && !isGroup && p.renderPanel && (
        <div data-node-panel data-canvas-no-zoom className="absolute" style={{ top: node.height + 16, left: node.width / 2 - 300, width: 600, zIndex: 70 }} onPointerDown={(e) => e.stopPropagation()} onBlur={flushDrafts}>
          <WithMentionReferences node={p.data}>{(references) => p.renderPanel!(p.data, references)}</WithMentionReferences>
        </div>
      )}
    </div>
  );
}

export const CanvasNodeView = memo(CanvasNodeViewImpl, sameNodeViewProps);
