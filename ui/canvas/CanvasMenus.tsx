// Small menus of the canvas surface: create at a point, create from a dropped connection, and
// the context menu of a node or a connection.
import { useTranslation } from 'react-i18next';
import type { ReactNode } from 'react';

import { listNodeTypeDefinitions } from '../canvas-model/nodeRegistry';
import { useCanvasColors } from './palette';

function MenuFrame({ x, y, children, attrs }: { x: number; y: number; children: ReactNode; attrs?: Record<string, string> }) {
  const colors = useCanvasColors();
  return (
    <div
      {...attrs}
      data-canvas-no-zoom
      role="menu"
      className="absolute z-[80] flex min-w-44 flex-col gap-0.5 rounded-xl border p-1.5 text-sm shadow-xl"
      style={{ left: x, top: y, background: colors.toolbar.panel, borderColor: colors.toolbar.border, color: colors.toolbar.item }}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {children}
    </div>
  );
}

function Item({ label, description, onClick, danger }: { label: string; description?: string; onClick(): void; danger?: boolean }) {
  return (
    <button type="button" role="menuitem" className={`flex flex-col items-start rounded-lg px-3 py-1.5 text-left hover:bg-black/10 ${danger ? 'text-red-500' : ''}`} onClick={onClick}>
      <span>{label}</span>
      {description && <span className="text-xs opacity-60">{description}</span>}
    </button>
  );
}

/** Opened by a double click on the background; `x`, `y` are surface px. */
export function CreateNodeMenu({ x, y, onCreate, onClose }: { x: number; y: number; onCreate(type: string): void; onClose(): void }) {
  const { t } = useTranslation();
  const types = listNodeTypeDefinitions().filter((d) => d.showInCreateMenu !== false);
  return (
    <MenuFrame x={x} y={y} attrs={{ 'data-create-node-menu': '' }}>
      {types.map((d) => (
        <Item key={d.type} label={d.title} onClick={() => onCreate(d.type)} />
      ))}
      <Item label={t('canvas.createMenu.close')} onClick={onClose} />
    </MenuFrame>
  );
}

export const connectedKinds = ['text', 'image', 'video', 'audio', 'config'] as const;

export function ConnectionCreateMenu({ x, y, onCreate, onClose }: { x: number; y: number; onCreate(kind: (typeof connectedKinds)[number]): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <MenuFrame x={x} y={y} attrs={{ 'data-connection-create-menu': '' }}>
      <div className="px-3 py-1 text-xs opacity-60">{t('canvas.createMenu.fromNode')}</div>
      <Item label={t('canvas.createMenu.text')} description={t('canvas.createMenu.textDescription')} onClick={() => onCreate('text')} />
      <Item label={t('canvas.createMenu.image')} onClick={() => onCreate('image')} />
      <Item label={t('canvas.createMenu.video')} onClick={() => onCreate('video')} />
      <Item label={t('canvas.createMenu.audio')} onClick={() => onCreate('audio')} />
      <Item label={t('canvas.createMenu.config')} description={t('canvas.createMenu.configDescription')} onClick={() => onCreate('config')} />
      <Item label={t('canvas.createMenu.close')} onClick={onClose} />
    </MenuFrame>
  );
}

export interface CanvasContextMenuState {
  type: 'node' | 'connection';
  x: number;
  y: number;
  nodeId?: string;
  connectionId?: string;
}

export function CanvasContextMenu({ menu, extraItems, onDelete, onClose }: { menu: CanvasContextMenuState; extraItems?: ReactNode; onDelete(): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <MenuFrame x={menu.x} y={menu.y} attrs={{ 'data-canvas-context-menu': menu.type }}>
      {extraItems}
      <Item
        label={t('canvas.controls.delete')}
        danger
        onClick={() => {
          onDelete();
          onClose();
        }}
      />
    </MenuFrame>
  );
}
