// What a node shows inside its frame, by kind and state. Every text is rendered as text.
import { AlertTriangle, Download, Copy, Star, Film, Image as ImageIcon, Music, Trash2, RotateCcw, Group } from 'lucide-react';
import { memo, useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { getNodeTypeDefinition, isBuiltinNodeType } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import { batchCardPosition } from './interactionMath';
import type { CanvasColors } from './palette';
import { MissingPluginContent, PluginNodeContent } from './PluginNodeContent';
import { TextNodeContent } from './TextNodeContent';

export { MissingPluginContent };
import { keepPictureClicks, stopOnVideoControls } from './videoPresses';

export interface BatchItem {
  id: string;
  status?: string;
  content?: string;
  errorDetails?: string;
  [key: string]: unknown;
}

export interface NodeViewHandlers {
  onSelectCapture(event: React.PointerEvent, id: string): void;
  onMouseDown(event: React.PointerEvent, id: string): void;
  onHoverStart(id: string): void;
  onHoverEnd(id: string): void;
  onConnectStart(event: React.PointerEvent, id: string, handle: 'source' | 'target'): void;
  onResizeStart(id: string): void;
  onResize(id: string, width: number, height: number, position: { x: number; y: number }): void;
  onResizeEnd(id: string): void;
  onContentChange(id: string, text: string): void;
  onTitleChange(id: string, title: string): void;
  onToggleBatch(id: string): void;
  onSetBatchPrimary(id: string, itemId: string): void;
  onDuplicateBatchImage(node: CanvasNode, itemId: string): void;
  onDownloadBatchImage(node: CanvasNode, itemId: string): void;
  onRetryBatchImage(node: CanvasNode, itemId: string): void;
  onDeleteBatchImage(id: string, itemId: string): void;
  onRetry(node: CanvasNode): void;
  onViewImage(node: CanvasNode, itemId?: string): void;
  onSelectReference(id: string): void;
  onContextMenu(event: React.MouseEvent, id: string): void;
  /** The current zoom, read at event time so that views need not redraw on every zoom step. */
  getScale(): number;
}

export const itemsOf = (v: unknown): BatchItem[] => (Array.isArray(v) ? (v as BatchItem[]) : []);
export const str = (v: unknown) => (typeof v === 'string' ? v : '');
export const stop = (e: React.SyntheticEvent) => e.stopPropagation();

/**
 * Sizes divided by max(k, 0.18), never below the base: --legible is that divisor's inverse in
 * steps, set on `.canvas-legible` by the world layer's legibility step.
 */
const legible = (px: number) => `calc(${px}px * var(--legible, 1))`;

export function Spinner({ colors, size }: { colors: CanvasColors; size: string }) {
  return (
    <span
      aria-hidden
      className="inline-block animate-spin rounded-full"
      style={{ width: size, height: size, border: `2px solid ${colors.node.stroke}`, borderTopColor: colors.node.activeStroke }}
    />
  );
}

export function NodeLoadingState({ colors }: { colors: CanvasColors }) {
  const { t } = useTranslation();
  return (
    <div data-node-state="loading" className="canvas-legible flex h-full w-full flex-col items-center justify-center gap-3" style={{ color: colors.node.placeholder }}>
      <Spinner colors={colors} size={legible(32)} />
      <span style={{ fontSize: legible(12), letterSpacing: '0.12em' }}>{t('canvas.node.generating')}</span>
    </div>
  );
}

export function NodeErrorState({ node, onRetry }: { node: CanvasNode; onRetry(node: CanvasNode): void }) {
  const { t } = useTranslation();
  return (
    <div data-node-state="error" className="canvas-legible flex h-full w-full flex-col items-center justify-center gap-3 p-4">
      <div data-canvas-no-zoom className="overflow-auto whitespace-pre-wrap break-words text-center text-red-500" style={{ fontSize: legible(12), maxWidth: 520 }}>
        {str(node.metadata.errorDetails) || t('canvas.node.failed')}
      </div>
      <button
        type="button"
        className="rounded-lg border border-red-400/50 text-red-500 hover:bg-red-500/10"
        style={{ minHeight: legible(32), paddingInline: legible(12), fontSize: legible(13) }}
        onPointerDown={stop}
        onClick={(e) => {
          e.stopPropagation();
          onRetry(node);
        }}
      >
        {t('canvas.node.retry')}
      </button>
    </div>
  );
}

function Empty({ icon, text, colors }: { icon: ReactNode; text: string; colors: CanvasColors }) {
  return (
    <div data-canvas-placeholder className="flex h-full w-full flex-col items-center justify-center gap-2 text-sm" style={{ color: colors.node.placeholder }}>
      {icon}
      <span>{text}</span>
    </div>
  );
}

export function EmptyImageContent({ colors }: { colors: CanvasColors }) {
  const { t } = useTranslation();
  return <Empty icon={<ImageIcon size={28} aria-hidden />} text={t('canvas.node.emptyImage')} colors={colors} />;
}

function ImageLoadFailed({ colors }: { colors: CanvasColors }) {
  const { t } = useTranslation();
  return <Empty icon={<AlertTriangle size={28} aria-hidden />} text={t('canvas.node.failed')} colors={colors} />;
}

function Picture({ src, fit, colors }: { src: string; fit: 'contain' | 'fill'; colors: CanvasColors }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (!src || failed) return <ImageLoadFailed colors={colors} />;
  return <img src={src} alt="" draggable={false} className="pointer-events-none h-full w-full" style={{ objectFit: fit }} onError={() => setFailed(true)} />;
}

function IconButton({ label, onClick, children }: { label: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      className="inline-flex h-8 items-center gap-1 rounded-lg bg-black/55 px-2 text-xs text-white hover:bg-black/70"
      onPointerDown={stop}
      onDoubleClick={stop}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

function BatchItemErrorActions({ node, item, handlers, className }: { node: CanvasNode; item: BatchItem; handlers: NodeViewHandlers; className: string }) {
  const { t } = useTranslation();
  return (
    <div className={`absolute z-10 flex gap-1 ${className}`}>
      <IconButton label={t('canvas.node.retry')} onClick={() => handlers.onRetryBatchImage(node, item.id)}>
        <RotateCcw size={14} aria-hidden />
        {t('canvas.node.retry')}
      </IconButton>
      <IconButton label={t('common.delete')} onClick={() => handlers.onDeleteBatchImage(node.id, item.id)}>
        <Trash2 size={14} aria-hidden />
      </IconButton>
    </div>
  );
}

export function BatchStack({ count, expanded, colors }: { count: number; expanded: boolean; colors: CanvasColors }) {
  return (
    <>
      {Array.from({ length: Math.min(count - 1, 3) }, (_, j) => (
        <div
          key={j}
          aria-hidden
          className="pointer-events-none absolute inset-0 rounded-[24px] shadow-md"
          style={{
            transform: `translate(${10 + 6 * j}px, ${4 + 3 * j}px) rotate(${1.5 + j}deg)`,
            background: `linear-gradient(135deg, ${colors.node.panel}, ${colors.node.fill})`,
            border: `1px solid ${colors.node.stroke}`,
            zIndex: -1 - j,
            opacity: expanded ? 0 : 1,
            transition: 'opacity 300ms',
          }}
        />
      ))}
    </>
  );
}

export function cardStyle(i: number, n: number, node: CanvasNode): CSSProperties {
  const p = batchCardPosition(i, n, node.width, node.height);
  return {
    left: p.x,
    top: p.y,
    width: node.width,
    height: node.height,
    animation: `canvas-batch-child-in 320ms cubic-bezier(.2,.85,.18,1) ${i * 35}ms both`,
    ['--batch-from-x' as string]: `${-p.x}px`,
    ['--batch-from-y' as string]: `${-p.y}px`,
    ['--batch-from-rotate' as string]: `${4 + 2 * i}deg`,
  };
}

export function BatchToggle({ label, name, onClick }: { label: string; name: string; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={name}
      className="absolute right-3 top-3 z-10 rounded-full bg-black/55 px-3 py-1 text-xs text-white hover:bg-black/70"
      onPointerDown={stop}
      onDoubleClick={stop}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {label}
    </button>
  );
}

export function ImageNodeContent({ node, expanded, colors, handlers }: { node: CanvasNode; expanded: boolean; colors: CanvasColors; handlers: NodeViewHandlers }) {
  const { t } = useTranslation();
  const items = itemsOf(node.metadata.images);
  const content = str(node.metadata.content);
  if (!content && items.length <= 1) return <EmptyImageContent colors={colors} />;
  const primary = items.find((i) => i.id === node.metadata.primaryImageId) ?? items[0];
  const fit = node.metadata.freeResize ? 'fill' : 'contain';
  const others = items.filter((i) => i !== primary);
  const picture = str(primary?.content) || content;
  return (
    <>
      {items.length > 1 && <BatchStack count={items.length} expanded={expanded} colors={colors} />}
      {/* A batch's body is not clipped (its cards spread outside it), so the picture clips itself. */}
      <div className="absolute inset-0 overflow-hidden rounded-[22px]">
        {/* The picture's source is still empty while its run goes on: that is loading, not a failure. */}
        {!picture && (primary?.status === 'loading' || node.metadata.status === 'loading') ? <NodeLoadingState colors={colors} /> : <Picture src={picture} fit={fit} colors={colors} />}
      </div>
      {primary?.status === 'error' ? (
        <BatchItemErrorActions node={node} item={primary} handlers={handlers} className="left-3 top-3" />
      ) : primary?.content ? (
        <div className="absolute left-3 top-3 z-10">
          <IconButton label={t('common.download')} onClick={() => handlers.onDownloadBatchImage(node, primary.id)}>
            <Download size={14} aria-hidden />
          </IconButton>
        </div>
      ) : null}
      {items.length > 1 && (
        <BatchToggle
          label={t('canvas.controls.images', { count: items.length })}
          name={t(expanded ? 'canvas.node.batchExpanded' : 'canvas.node.batchCollapsed')}
          onClick={() => handlers.onToggleBatch(node.id)}
        />
      )}
      {expanded &&
        others.map((item, i) => (
          <div
            key={item.id}
            data-batch-card={item.id}
            className={`absolute overflow-hidden rounded-[24px] ${item.content ? '' : 'border shadow-lg'}`}
            style={{ ...cardStyle(i, items.length, node), borderColor: colors.node.stroke }}
            onPointerDown={stop}
            onDoubleClick={(e) => {
              e.stopPropagation();
              if (item.content) handlers.onViewImage(node, item.id);
            }}
          >
            {item.status === 'loading' ? <NodeLoadingState colors={colors} /> : <Picture src={str(item.content)} fit="contain" colors={colors} />}
            {item.content && (
              <div className="absolute left-3 top-3 flex gap-1">
                <IconButton label={t('common.download')} onClick={() => handlers.onDownloadBatchImage(node, item.id)}>
                  <Download size={14} aria-hidden />
                </IconButton>
                <IconButton label={t('canvas.node.createCopy')} onClick={() => handlers.onDuplicateBatchImage(node, item.id)}>
                  <Copy size={14} aria-hidden />
                </IconButton>
                <IconButton label={t('canvas.node.setPrimary')} onClick={() => handlers.onSetBatchPrimary(node.id, item.id)}>
                  <Star size={14} aria-hidden />
                </IconButton>
              </div>
            )}
            {item.status === 'error' && <BatchItemErrorActions node={node} item={item} handlers={handlers} className="right-3 top-3" />}
          </div>
        ))}
    </>
  );
}

function VideoNodeContent({ node, colors }: { node: CanvasNode; colors: CanvasColors }) {
  const { t } = useTranslation();
  const src = str(node.metadata.content);
  if (!src) return <Empty icon={<Film size={28} aria-hidden />} text={t('canvas.node.emptyVideo')} colors={colors} />;
  return <video data-canvas-video={node.id} data-canvas-no-zoom src={src} controls className="h-full w-full bg-black object-contain" onPointerDown={stopOnVideoControls} onClickCapture={keepPictureClicks} />;
}

function AudioNodeContent({ node, colors }: { node: CanvasNode; colors: CanvasColors }) {
  const { t } = useTranslation();
  const src = str(node.metadata.content);
  if (!src) return <Empty icon={<Music size={28} aria-hidden />} text={t('canvas.node.emptyAudio')} colors={colors} />;
  return (
    <div className="flex h-full w-full flex-col justify-center gap-3 p-4" style={{ color: colors.node.text }}>
      <span className="text-sm">{t('canvas.node.audio')}</span>
      <audio data-canvas-no-zoom src={src} controls className="w-full" onPointerDown={stop} />
    </div>
  );
}

function GroupNodeContent({ node, count, colors }: { node: CanvasNode; count: number; colors: CanvasColors }) {
  const { t } = useTranslation();
  return (
    <div className="pointer-events-none flex items-center gap-2 px-5 py-4 text-sm" style={{ color: colors.node.muted }}>
      <Group size={16} aria-hidden />
      <span className="font-medium">{node.title || t('canvas.node.group')}</span>
      <span>{t('canvas.node.nodeCount', { count })}</span>
    </div>
  );
}

export interface NodeContentProps {
  node: CanvasNode;
  colors: CanvasColors;
  handlers: NodeViewHandlers;
  editing: boolean;
  expanded: boolean;
  groupChildCount: number;
  onEndEditing(): void;
  renderNodeContent?: (node: CanvasNode) => ReactNode;
  /** What a plug-in type's Content view receives. */
  pluginContext?: unknown;
}

function NodeContentImpl(p: NodeContentProps) {
  const { node, colors } = p;
  const m = node.metadata;
  if (node.type === 'config' && p.renderNodeContent) return <>{p.renderNodeContent(node)}</>;
  if (node.type === 'image' && itemsOf(m.images).length > 1) return <ImageNodeContent node={node} expanded={p.expanded} colors={colors} handlers={p.handlers} />;
  const texts = itemsOf(m.texts);
  if (node.type === 'text' && texts.length > 0 && !(m.status === 'error' && !texts.some((i) => i.content)))
    return <TextNodeContent node={node} editing={p.editing} expanded={p.expanded} colors={colors} handlers={p.handlers} onEndEditing={p.onEndEditing} />;
  if (m.status === 'loading') return <NodeLoadingState colors={colors} />;
  if (m.status === 'error') return <NodeErrorState node={node} onRetry={p.handlers.onRetry} />;
  switch (node.type) {
    case 'text':
      return <TextNodeContent node={node} editing={p.editing} expanded={p.expanded} colors={colors} handlers={p.handlers} onEndEditing={p.onEndEditing} />;
    case 'image':
      return <ImageNodeContent node={node} expanded={p.expanded} colors={colors} handlers={p.handlers} />;
    case 'config':
      return <EmptyImageContent colors={colors} />;
    case 'video':
      return <VideoNodeContent node={node} colors={colors} />;
    case 'audio':
      return <AudioNodeContent node={node} colors={colors} />;
    case 'group':
      return <GroupNodeContent node={node} count={p.groupChildCount} colors={colors} />;
  }
  const Content = !isBuiltinNodeType(node.type) ? getNodeTypeDefinition(node.type)?.Content : undefined;
  if (Content && p.pluginContext) return <PluginNodeContent type={node.type} Content={Content} ctx={p.pluginContext} colors={colors} resetKey={p.pluginContext} />;
  return <MissingPluginContent type={node.type} colors={colors} />;
}

/** Node views render on every keystroke in their panel; what the node shows does not. */
export const NodeContent = memo(NodeContentImpl);
