// One row of the node list. Rows take plain values only, so a change to one node (or a drag,
// which moves nodes without changing what a row shows) re-renders that node's row at most.
import { Checkbox } from 'antd';
import { ChevronDown, ChevronRight, File, Maximize2, type LucideIcon } from 'lucide-react';
import { memo, useRef, useState } from 'react';

import type { NodeStatus } from '../../canvas-model/types';
import { kindIcons } from '../nodeTypes';
import { nodeStatusColors } from './nodeListRules';
import { RowIconButton } from './panelParts';
import { countNodeRowRender } from './rowRenderStats';
import { useNearView } from './useNearView';

export const nodeTypeIcon = (type: string): LucideIcon => kindIcons[type] ?? File;

// The canvas's own selection colour, faint.
const highlightStyle = { background: 'rgba(47, 128, 255, 0.16)', boxShadow: 'inset 0 0 0 1px rgba(47, 128, 255, 0.35)' };

const thumbnailClass = 'flex size-10 shrink-0 items-center justify-center overflow-hidden rounded-md border border-border bg-muted text-muted-foreground';

function TypeIcon({ type }: { type: string }) {
  const Icon = nodeTypeIcon(type);
  return <Icon size={16} aria-hidden />;
}

// Only a row with a picture watches whether it is near the view: a batch of new text nodes mounts
// rows with no observer each.
function ImageThumbnail({ type, image }: { type: string; image: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  const near = useNearView(ref);
  const [failed, setFailed] = useState('');
  return (
    <span ref={ref} className={thumbnailClass}>
      {near && failed !== image ? <img src={image} alt="" decoding="async" draggable={false} className="size-full object-cover" onError={() => setFailed(image)} /> : <TypeIcon type={type} />}
    </span>
  );
}

function Thumbnail({ type, image }: { type: string; image: string }) {
  if (image) return <ImageThumbnail type={type} image={image} />;
  return (
    <span className={thumbnailClass}>
      <TypeIcon type={type} />
    </span>
  );
}

export interface NodeListRowProps {
  id: string;
  type: string;
  title: string;
  subtitle: string;
  status: NodeStatus | undefined;
  image: string;
  member: boolean;
  hasMembers: boolean;
  collapsed: boolean;
  highlighted: boolean;
  selectionMode: boolean;
  ticked: boolean;
  /** The row's tooltip and the preview button's name, passed in so rows hold no catalogue subscription. */
  focusText: string;
  previewText: string;
  onActivate(id: string): void;
  onToggleGroup(id: string): void;
  onPreview(id: string): void;
}

export const NodeListRow = memo(function NodeListRow(props: NodeListRowProps) {
  countNodeRowRender();
  const { id, type, title, subtitle, status, image, member, hasMembers, collapsed, highlighted, selectionMode, ticked } = props;
  const Chevron = collapsed ? ChevronRight : ChevronDown;
  // Native tooltips: a thousand rows cannot each carry a tooltip widget.
  return (
    <div
      title={selectionMode ? undefined : props.focusText}
      role="button"
      tabIndex={0}
      data-node-row={id}
      data-ticked={selectionMode ? String(ticked) : undefined}
      className={`side-panel-row group flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5 ${member ? 'ml-5' : ''} ${highlighted ? '' : 'hover:bg-muted'}`}
      style={highlighted ? highlightStyle : undefined}
      onClick={() => props.onActivate(id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          props.onActivate(id);
        }
      }}
    >
      {selectionMode && <Checkbox checked={ticked} tabIndex={-1} className="pointer-events-none" />}
      {hasMembers ? (
        <RowIconButton label={title} aria-expanded={!collapsed} className="-ml-1 size-5" onClick={() => props.onToggleGroup(id)}>
          <Chevron size={14} aria-hidden />
        </RowIconButton>
      ) : null}
      <Thumbnail type={type} image={image} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[13px] font-medium leading-5">{title}</span>
        <span className="truncate text-xs leading-4 text-muted-foreground">{subtitle}</span>
      </span>
      {status && status !== 'idle' && <span data-node-status={status} className="size-1.5 shrink-0 rounded-full" style={{ background: nodeStatusColors[status] }} />}
      {!selectionMode && type === 'image' && image && (
        <RowIconButton label={props.previewText} className="opacity-0 group-hover:opacity-100" onClick={() => props.onPreview(id)}>
          <Maximize2 size={13} aria-hidden />
        </RowIconButton>
      )}
    </div>
  );
});
