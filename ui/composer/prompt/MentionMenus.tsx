// The three mention menus. Rows are plain React text, so titles from anywhere stay text.
import { AudioLines, Boxes, FileText, Film, Image as ImageIcon } from 'lucide-react';
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import { useCanvasColors } from '../../canvas/palette';
import { composerInputLabel } from './mentionText';
import { menuMaxHeight, menuWidth } from './menuPlacement';

export interface MentionRow {
  key: string;
  kind: 'image' | 'video' | 'audio' | 'text' | 'group';
  thumb?: string;
  label: string;
  detail?: string;
}

export function composerRow(input: UpstreamInput, inputs: readonly UpstreamInput[], countText: (n: number) => string): MentionRow {
  return {
    key: input.nodeId,
    kind: input.type,
    thumb: input.type === 'image' ? input.image?.dataUrl : input.type === 'video' ? input.video?.url : undefined,
    label: composerInputLabel(input, inputs),
    detail: input.type === 'group' ? countText(input.children?.length ?? 0) : input.text || input.title,
  };
}

export function referenceRow(ref: NodeReference): MentionRow {
  return {
    key: ref.id,
    kind: ref.kind,
    thumb: ref.kind === 'image' || ref.kind === 'video' ? ref.previewUrl : undefined,
    label: ref.label,
    detail: ref.text || ref.title,
  };
}

const kindIcon: Record<MentionRow['kind'], ReactNode> = {
  image: <ImageIcon size={18} />,
  video: <Film size={18} />,
  audio: <AudioLines size={18} />,
  text: <FileText size={18} />,
  group: <Boxes size={18} />,
};

interface MenuProps {
  rows: readonly MentionRow[];
  active: number;
  onPick(index: number): void;
  onHover?(index: number): void;
  style: CSSProperties;
  /** Floating menus of the panel input and the text area are marked for the canvas. */
  floating?: boolean;
}

function MentionMenu({ rows, active, onPick, onHover, style, floating }: MenuProps) {
  const colors = useCanvasColors();
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-mention-row="${active}"]`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [active, rows]);
  if (rows.length === 0) return null;
  return (
    <div
      ref={list}
      role="listbox"
      data-canvas-resource-mention-menu={floating ? 'true' : undefined}
      data-canvas-no-zoom
      className="overflow-y-auto rounded-xl border p-1 shadow-lg"
      style={{ width: menuWidth, maxHeight: menuMaxHeight, background: colors.node.panel, borderColor: colors.node.stroke, color: colors.node.text, ...style }}
      onMouseDown={(e) => {
        // A press on a row must not take the focus from the editor.
        e.preventDefault();
        e.stopPropagation();
      }}
      onPointerDown={(e) => e.stopPropagation()}
      onWheel={(e) => e.stopPropagation()}
    >
      {rows.map((row, i) => (
        <div
          key={row.key}
          role="option"
          aria-selected={i === active}
          data-mention-row={i}
          className="flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5"
          style={{ background: i === active ? colors.toolbar.activeBg : undefined }}
          onMouseEnter={() => onHover?.(i)}
          onMouseDown={(e) => {
            e.preventDefault();
            onPick(i);
          }}
        >
          <span className="flex h-9 w-9 shrink-0 items-center justify-center overflow-hidden rounded-md" style={{ background: colors.node.fill, color: colors.node.muted }}>
            {row.thumb && row.kind === 'image' ? (
              <img src={row.thumb} alt="" className="h-full w-full object-cover" draggable={false} />
            ) : row.thumb && row.kind === 'video' ? (
              <video src={row.thumb} muted preload="metadata" className="h-full w-full object-cover" />
            ) : (
              kindIcon[row.kind]
            )}
          </span>
          <span className="min-w-0 flex-1">
            <span className="block truncate text-sm font-medium">{row.label}</span>
            {row.detail && (
              <span className="block truncate text-xs" style={{ color: colors.node.muted }}>
                {row.detail}
              </span>
            )}
          </span>
        </div>
      ))}
    </div>
  );
}

type PlacedMenu = Omit<MenuProps, 'style' | 'floating'> & { left: number; top: number };

/** Inside the composer panel, below its editor. */
export function ComposerMentionMenu({ left, top, ...rest }: PlacedMenu) {
  return <MentionMenu {...rest} style={{ position: 'absolute', left, top, zIndex: 90 }} />;
}

export function PromptMentionMenu({ left, top, ...rest }: PlacedMenu) {
  return createPortal(<MentionMenu {...rest} floating style={{ position: 'fixed', left, top, zIndex: 1100 }} />, document.body);
}

export function TextAreaMentionMenu({ left, top, ...rest }: PlacedMenu) {
  return createPortal(<MentionMenu {...rest} floating style={{ position: 'fixed', left, top, zIndex: 120 }} />, document.body);
}

export function useGroupCountText(): (n: number) => string {
  const { t } = useTranslation();
  return (n) => t('canvas.node.nodeCount', { count: n });
}
