// The bar at the bottom of the canvas: tool switch, history, adding nodes, extension nodes,
// upload, appearance, delete and clear. It keeps only hover and popover state of its own.
import { Blocks, Eraser, Hand, MousePointer2, Palette, Redo2, Trash2, Undo2, Upload, type LucideIcon } from 'lucide-react';
import { Fragment, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { getNodeTypeOwner } from '../../canvas-model/nodeRegistry';
import type { BackgroundMode } from '../../canvas-model/types';
import type { CanvasTool } from '../../canvas/CanvasViewport';
import { dangerColour, useCanvasColors } from '../../canvas/palette';
import { kindIcons, useRegisteredNodeTypes } from '../nodeTypes';
import { useOutsidePress } from '../useOutsidePress';
import { AppearancePopover, ExtensionsPopover } from './ToolbarPopovers';
import { canvasToolbarEntries, extensionNodeTypes, popoverCentre, togglePopover, toolbarItemLabel, type ToolbarButton, type ToolbarItemId, type ToolbarPopover } from './toolbarItems';

export interface CanvasToolbarProps {
  selectedCount: number;
  canvasTool: CanvasTool;
  canUndo: boolean;
  canRedo: boolean;
  backgroundMode: BackgroundMode;
  showImageInfo: boolean;
  onAddText(): void;
  onAddImage(): void;
  onAddVideo(): void;
  onAddAudio(): void;
  onAddConfig(): void;
  onAddGroup(): void;
  onAddExtensionNode(type: string): void;
  onUndo(): void;
  onRedo(): void;
  onUpload(): void;
  onDelete(): void;
  onClear(): void;
  onCanvasToolChange(tool: CanvasTool): void;
  onBackgroundModeChange(mode: BackgroundMode): void;
  onShowImageInfoChange(on: boolean): void;
}

const icons: Record<ToolbarItemId, LucideIcon> = {
  'tool-select': MousePointer2,
  'tool-pan': Hand,
  'tool-undo': Undo2,
  'tool-redo': Redo2,
  'tool-text': kindIcons.text,
  'tool-image': kindIcons.image,
  'tool-video': kindIcons.video,
  'tool-audio': kindIcons.audio,
  'tool-config': kindIcons.config,
  'tool-group': kindIcons.group,
  'tool-extensions': Blocks,
  'tool-upload': Upload,
  'tool-style': Palette,
  'tool-delete': Trash2,
  'tool-clear': Eraser,
};

export function CanvasToolbar(props: CanvasToolbarProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const containerRef = useRef<HTMLDivElement>(null);
  const [hovered, setHovered] = useState<{ id: ToolbarItemId; anchorCenterX: number } | null>(null);
  const [popover, setPopover] = useState<{ which: ToolbarPopover; anchorCenterX: number } | null>(null);
  const extensions = extensionNodeTypes(useRegisteredNodeTypes(), getNodeTypeOwner);
  const openPopover = popover?.which ?? null;
  useOutsidePress(openPopover !== null, [containerRef], () => setPopover(null));

  const anchorOf = (el: HTMLElement) => {
    const box = containerRef.current?.getBoundingClientRect();
    const r = el.getBoundingClientRect();
    return box ? r.left + r.width / 2 - box.left : 0;
  };
  const actions: Record<ToolbarItemId, (el: HTMLElement) => void> = {
    'tool-select': () => props.onCanvasToolChange('pan'),
    'tool-pan': () => props.onCanvasToolChange('select'),
    'tool-undo': props.onUndo,
    'tool-redo': props.onRedo,
    'tool-text': props.onAddText,
    'tool-image': props.onAddImage,
    'tool-video': props.onAddVideo,
    'tool-audio': props.onAddAudio,
    'tool-config': props.onAddConfig,
    'tool-group': props.onAddGroup,
    'tool-extensions': (el) => setPopover((p) => (togglePopover(p?.which ?? null, 'extensions') ? { which: 'extensions', anchorCenterX: anchorOf(el) } : null)),
    'tool-upload': props.onUpload,
    'tool-style': (el) => setPopover((p) => (togglePopover(p?.which ?? null, 'appearance') ? { which: 'appearance', anchorCenterX: anchorOf(el) } : null)),
    'tool-delete': props.onDelete,
    'tool-clear': props.onClear,
  };

  const entries = canvasToolbarEntries({ ...props, hasExtensions: extensions.length > 0, openPopover });
  const containerWidth = containerRef.current?.clientWidth ?? 0;
  const hoveredItem = hovered ? (entries.find((e) => e.kind === 'button' && e.id === hovered.id) as ToolbarButton | undefined) : undefined;

  const renderButton = (item: ToolbarButton) => {
    const Icon = icons[item.id];
    const label = toolbarItemLabel(item, t);
    const isHovered = hovered?.id === item.id && !item.disabled;
    let background = 'transparent';
    let colour = item.danger ? dangerColour : colors.toolbar.item;
    if (item.pressed) {
      background = colors.toolbar.activeBg;
      colour = colors.toolbar.activeText;
    } else if (isHovered) {
      background = colors.toolbar.itemHover;
      colour = item.danger ? dangerColour : colors.toolbar.activeText;
    }
    return (
      <button
        key={item.id}
        type="button"
        data-toolbar-item={item.id}
        aria-label={label}
        aria-pressed={item.pressed === undefined ? undefined : item.pressed}
        disabled={item.disabled}
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg transition-colors"
        style={{ background, color: colour, opacity: item.disabled ? 0.35 : 1, cursor: item.disabled ? 'default' : 'pointer' }}
        onPointerEnter={(e) => setHovered({ id: item.id, anchorCenterX: anchorOf(e.currentTarget) })}
        onPointerLeave={() => setHovered((h) => (h?.id === item.id ? null : h))}
        onClick={(e) => actions[item.id](e.currentTarget)}
      >
        <Icon size={17} aria-hidden />
      </button>
    );
  };

  const popoverStyle = popover ? { left: popoverCentre(popover.anchorCenterX, containerWidth), bottom: 72 } : undefined;
  return (
    <div ref={containerRef} data-canvas-toolbar data-canvas-bar="bottom" className="pointer-events-none absolute bottom-5 z-40 flex justify-center" style={{ left: 300, right: 16 }}>
      <div
        data-canvas-no-zoom
        role="toolbar"
        className="pointer-events-auto flex h-14 max-w-full items-center gap-1 overflow-x-auto rounded-2xl border px-3 shadow-lg"
        style={{ background: colors.toolbar.panel, borderColor: colors.toolbar.border, scrollbarWidth: 'none' }}
      >
        {entries.map((entry) =>
          entry.kind === 'divider' ? (
            <span key={`divider-${entry.key}`} aria-hidden className="mx-1 h-5 w-px shrink-0" style={{ background: colors.toolbar.border }} />
          ) : (
            <Fragment key={entry.id}>{renderButton(entry)}</Fragment>
          ),
        )}
      </div>
      {hoveredItem && hovered && !popover && (
        <div
          role="tooltip"
          data-toolbar-tooltip
          className="pointer-events-none absolute -translate-x-1/2 whitespace-nowrap rounded-md border px-2 py-1 text-xs shadow"
          style={{ left: hovered.anchorCenterX, bottom: 56 + 8, background: colors.toolbar.panel, borderColor: colors.toolbar.border, color: colors.toolbar.activeText }}
        >
          {toolbarItemLabel(hoveredItem, t)}
        </div>
      )}
      {popover?.which === 'extensions' && (
        <ExtensionsPopover
          style={popoverStyle}
          types={extensions}
          onPick={(type) => {
            props.onAddExtensionNode(type);
            setPopover(null);
          }}
        />
      )}
      {popover?.which === 'appearance' && (
        <AppearancePopover
          style={popoverStyle}
          backgroundMode={props.backgroundMode}
          showImageInfo={props.showImageInfo}
          onBackgroundModeChange={props.onBackgroundModeChange}
          onShowImageInfoChange={props.onShowImageInfoChange}
        />
      )}
    </div>
  );
}
