// The canvas surface's menus: create a node at a point, create one from a dropped connection
// (both in the transformed layer, so they move and scale with the view), and the context menu
// of a node or a connection at the pointer.
import { X } from 'lucide-react';
import { Fragment, useRef, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import type { NodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { Point } from '../../canvas-model/types';
import { dangerColour, useCanvasColors } from '../../canvas/palette';
import { NodeTypeIcon, useRegisteredNodeTypes } from '../nodeTypes';
import { creatableNodeTypes } from '../toolbar/toolbarItems';
import { useOutsidePress } from '../useOutsidePress';
import { contextMenuRows, type VideoFrameKind } from './contextMenuRows';
import { useInsideWindow } from './useInsideWindow';

const menuWidth = 300;
// Presses in the widget set's own popups (a select opened from a menu row) leave menus open.
const widgetPopups = '.ant-popover, .ant-dropdown, .ant-select-dropdown, .ant-picker-dropdown, .ant-tooltip, .ant-modal-root';

export function CreateMenuItem({ icon, title, description, onClick, name }: { icon: ReactNode; title: string; description?: string; onClick(): void; name: string }) {
  const colors = useCanvasColors();
  return (
    <button
      type="button"
      role="menuitem"
      data-create-menu-item={name}
      className="flex h-16 w-full shrink-0 items-center gap-3 rounded-xl px-2 text-left transition-colors hover:bg-[var(--hover)]"
      style={{ ['--hover' as string]: colors.node.fill } as CSSProperties}
      onClick={onClick}
    >
      <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl" style={{ background: colors.node.fill, color: colors.node.text }}>
        {icon}
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-sm font-medium" style={{ color: colors.node.text }}>
          {title}
        </span>
        {description && (
          <span className="truncate text-xs" style={{ color: colors.node.muted }}>
            {description}
          </span>
        )}
      </span>
    </button>
  );
}

function WorldMenu({ at, title, onClose, attrs, style, children, menuRef }: { at: Point; title: string; onClose(): void; attrs: Record<string, string>; style?: CSSProperties; children: ReactNode; menuRef?: React.Ref<HTMLDivElement> }) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const own = useRef<HTMLDivElement | null>(null);
  const shift = useInsideWindow(own, at);
  const setRef = (el: HTMLDivElement | null) => {
    own.current = el;
    if (typeof menuRef === 'function') menuRef(el);
    else if (menuRef) (menuRef as React.MutableRefObject<HTMLDivElement | null>).current = el;
  };
  return (
    <div
      ref={setRef}
      {...attrs}
      role="menu"
      aria-label={title}
      className="absolute flex flex-col rounded-2xl border p-2 shadow-2xl"
      style={{ left: at.x + shift.x, top: at.y + shift.y, width: menuWidth, zIndex: 1000, background: colors.node.panel, borderColor: colors.node.stroke, color: colors.node.text, ...style }}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="flex items-center justify-between px-2 pb-1 pt-0.5">
        <span className="text-xs font-medium" style={{ color: colors.node.muted }}>
          {title}
        </span>
        <button
          type="button"
          aria-label={t('canvas.createMenu.close')}
          className="flex h-6 w-6 items-center justify-center rounded-md transition-colors hover:bg-[var(--hover)]"
          style={{ ['--hover' as string]: colors.node.fill, color: colors.node.muted } as CSSProperties}
          onClick={onClose}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      {children}
    </div>
  );
}

/** Opened by a double click on the background, at that world point. */
export function CreateNodeMenu({ position, onCreate, onClose }: { position: Point; onCreate(type: string): void; onClose(): void }) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const types: NodeTypeDefinition[] = creatableNodeTypes(useRegisteredNodeTypes());
  useOutsidePress(true, [ref], onClose, widgetPopups);
  return (
    <WorldMenu menuRef={ref} at={position} title={t('canvas.createMenu.select')} onClose={onClose} attrs={{ 'data-create-node-menu': '', 'data-canvas-no-zoom': '' }}>
      <div className="flex flex-col gap-0.5 overflow-y-auto" style={{ maxHeight: 'calc(70vh - 40px)' }}>
        {types.map((d) => (
          <CreateMenuItem key={d.type} name={d.type} icon={<NodeTypeIcon definition={d} size={20} />} title={d.title} description={d.description} onClick={() => onCreate(d.type)} />
        ))}
      </div>
    </WorldMenu>
  );
}

export const connectedKinds = ['text', 'image', 'video', 'audio', 'config'] as const;
export type ConnectedKind = (typeof connectedKinds)[number];

const connectedRows: ReadonlyArray<{ type: ConnectedKind; title: string; description?: string }> = [
  { type: 'text', title: 'canvas.createMenu.text', description: 'canvas.createMenu.textDescription' },
  { type: 'image', title: 'canvas.createMenu.image' },
  { type: 'video', title: 'canvas.createMenu.video' },
  { type: 'audio', title: 'canvas.createMenu.audio' },
  { type: 'config', title: 'canvas.createMenu.config', description: 'canvas.createMenu.configDescription' },
];

/** Shown where a connection dragged from a node is let go over empty canvas. */
export function ConnectionCreateMenu({ pending, onCreate, onClose }: { pending: { position: Point }; onCreate(kind: ConnectedKind): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <WorldMenu at={pending.position} title={t('canvas.createMenu.fromNode')} onClose={onClose} attrs={{ 'data-connection-create-menu': '' }}>
      <div className="flex flex-col gap-0.5">
        {connectedRows.map((row) => (
          <CreateMenuItem
            key={row.type}
            name={row.type}
            icon={<NodeTypeIcon definition={{ type: row.type }} size={20} />}
            title={t(row.title)}
            description={row.description ? t(row.description) : undefined}
            onClick={() => onCreate(row.type)}
          />
        ))}
      </div>
    </WorldMenu>
  );
}

export interface CanvasContextMenuState {
  type: 'node' | 'connection';
  /** Window pixels. */
  x: number;
  y: number;
  nodeId?: string;
  connectionId?: string;
}

export interface CanvasContextMenuProps {
  menu: CanvasContextMenuState;
  canCaptureVideoFrame?: boolean;
  onClose(): void;
  onCaptureVideoFrame?(kind: VideoFrameKind): void;
  onDuplicate?(): void;
  onDelete(): void;
  /** Rows that extensions add, shown above Delete. */
  extraItems?: ReactNode;
}

function ContextRow({ label, danger, onClick, name }: { label: string; danger?: boolean; onClick(): void; name: string }) {
  const colors = useCanvasColors();
  return (
    <button
      type="button"
      role="menuitem"
      data-context-menu-row={name}
      className="flex h-8 w-full items-center rounded-lg px-3 text-left text-sm transition-colors hover:bg-[var(--hover)]"
      style={{ ['--hover' as string]: colors.node.fill, color: danger ? dangerColour : colors.node.text } as CSSProperties}
      onClick={onClick}
    >
      {label}
    </button>
  );
}

export function CanvasContextMenu({ menu, canCaptureVideoFrame = false, onClose, onCaptureVideoFrame, onDuplicate, onDelete, extraItems }: CanvasContextMenuProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const ref = useRef<HTMLDivElement>(null);
  useOutsidePress(true, [ref], onClose, widgetPopups);
  const rows = contextMenuRows({ type: menu.type, canCaptureVideoFrame, hasCapture: !!onCaptureVideoFrame, hasDuplicate: !!onDuplicate });
  const then = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <div
      ref={ref}
      data-canvas-context-menu={menu.type}
      data-canvas-no-zoom
      role="menu"
      className="fixed z-[1000] flex flex-col gap-0.5 rounded-xl border p-1.5 shadow-xl"
      style={{ left: menu.x, top: menu.y, minWidth: 176, background: colors.node.panel, borderColor: colors.node.stroke }}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {rows.map((row, i) => {
        if (row.kind === 'separator') return <span key={`sep-${i}`} role="separator" className="mx-2 my-1 h-px" style={{ background: colors.node.stroke }} />;
        if (row.kind === 'capture') return <ContextRow key={row.frame} name={`capture-${row.frame}`} label={t(row.labelKey)} onClick={then(() => onCaptureVideoFrame?.(row.frame))} />;
        if (row.kind === 'duplicate') return <ContextRow key="duplicate" name="duplicate" label={t('canvas.controls.duplicate')} onClick={then(() => onDuplicate?.())} />;
        return (
          <Fragment key="delete">
            {extraItems}
            <ContextRow name="delete" label={t('canvas.controls.delete')} danger onClick={then(onDelete)} />
          </Fragment>
        );
      })}
    </div>
  );
}
