// One connected node in the references strip: a tile with a hover preview and a remove button.
import { AudioLines, FileText, Film, Image as ImageIcon, Square, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { CanvasNode } from '../../canvas-model/types';
import { useCanvasColors } from '../../canvas/palette';
import { placeReferencePreview } from './menuPlacement';
import { referenceMedium, ReferencePreview } from './ReferencePreview';

const hoverDelayMs = 150;

function KindIcon({ kind }: { kind: string | undefined }) {
  if (kind === 'image') return <ImageIcon size={18} />;
  if (kind === 'video') return <Film size={18} />;
  if (kind === 'audio') return <AudioLines size={18} />;
  if (kind === 'text') return <FileText size={18} />;
  return <Square size={18} />;
}

export function ReferenceChip({ node, onRemove }: { node: CanvasNode; onRemove(): void }) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const tile = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const { kind, url } = referenceMedium(node);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const enter = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setAnchor(tile.current?.getBoundingClientRect() ?? null), hoverDelayMs);
  };
  const leave = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setAnchor(null);
  };
  const label = t('canvas.references.disconnect');
  return (
    <div
      ref={tile}
      data-reference-chip={node.id}
      className="group relative h-12 w-12 shrink-0 overflow-hidden rounded-lg border"
      style={{ borderColor: colors.node.stroke, background: colors.node.fill, color: colors.node.muted }}
      onMouseEnter={enter}
      onMouseLeave={leave}
    >
      {url && kind === 'image' ? (
        <img src={url} alt={node.title} className="h-full w-full object-cover" draggable={false} />
      ) : url && kind === 'video' ? (
        <video src={url} muted preload="metadata" className="h-full w-full object-cover" />
      ) : (
        <span className="flex h-full w-full items-center justify-center">
          <KindIcon kind={kind} />
        </span>
      )}
      <button
        type="button"
        aria-label={label}
        title={label}
        className="absolute right-0.5 top-0.5 rounded-full bg-black/60 p-0.5 text-white opacity-0 focus:opacity-100 group-hover:opacity-100"
        onMouseDown={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          onRemove();
        }}
      >
        <X size={10} />
      </button>
      {anchor &&
        createPortal(
          <div
            data-reference-preview
            className="pointer-events-none"
            style={{ position: 'fixed', zIndex: 1200, ...placeReferencePreview(anchor, { width: window.innerWidth, height: window.innerHeight }) }}
          >
            <ReferencePreview node={node} content={url || undefined} />
          </div>,
          document.body,
        )}
    </div>
  );
}
