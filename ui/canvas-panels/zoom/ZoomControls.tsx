// The zoom bar at the bottom left: minimap switch, reset, the zoom slider and its figure, and a
// short shortcuts dialog.
import { Slider } from 'antd';
import { Keyboard, Map as MapIcon, RotateCcw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { useCanvasColors } from '../../canvas/palette';
import { ShortcutsDialog } from '../top-bar/ShortcutsDialog';
import { zoomShortcutRows } from '../top-bar/shortcutRows';
import { scaleOfSlider, sliderValueOf, zoomPercent, zoomSliderMax, zoomSliderMin } from './zoomScale';
import { Tooltip } from '../../app/tooltip/Tooltip';

export interface ZoomControlsProps {
  scale: number;
  onScaleChange(k: number): void;
  onReset(): void;
  isMiniMapOpen: boolean;
  onToggleMiniMap(): void;
}

function BarButton({ label, pressed, onClick, children, name }: { label: string; pressed?: boolean; onClick(): void; children: ReactNode; name: string }) {
  const colors = useCanvasColors();
  return (
    <Tooltip title={label} mouseEnterDelay={0.3}>
      <button
        type="button"
        data-zoom-control={name}
        aria-label={label}
        aria-pressed={pressed}
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg transition-colors hover:bg-[var(--hover)]"
        style={{ ['--hover' as string]: colors.toolbar.itemHover, background: pressed ? colors.toolbar.activeBg : undefined, color: pressed ? colors.toolbar.activeText : colors.toolbar.item }}
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function ZoomControls({ scale, onScaleChange, onReset, isMiniMapOpen, onToggleMiniMap }: ZoomControlsProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const [dialogOpen, setDialogOpen] = useState(false);
  const miniMapLabel = t(isMiniMapOpen ? 'canvas.miniMapClose' : 'canvas.miniMapOpen');
  return (
    <div
      data-canvas-no-zoom
      data-zoom-controls
      data-canvas-bar="bottom"
      className="absolute bottom-5 left-5 z-40 flex h-14 items-center gap-1 rounded-2xl border px-3 shadow-lg"
      style={{ background: colors.toolbar.panel, borderColor: colors.toolbar.border, color: colors.toolbar.item }}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      <BarButton name="minimap" label={miniMapLabel} pressed={isMiniMapOpen} onClick={onToggleMiniMap}>
        <MapIcon size={16} aria-hidden />
      </BarButton>
      <BarButton name="reset" label={t('canvas.resetView')} onClick={onReset}>
        <RotateCcw size={16} aria-hidden />
      </BarButton>
      <Slider
        className="mx-2 w-24 shrink-0"
        min={zoomSliderMin}
        max={zoomSliderMax}
        step={1}
        value={sliderValueOf(scale)}
        tooltip={{ formatter: (v) => `${v ?? ''}%` }}
        onChange={(v) => {
          // The slider may report the value it already shows; only a new one moves the view.
          if (v !== sliderValueOf(scale)) onScaleChange(scaleOfSlider(v));
        }}
        aria-label={t('canvas.zoom')}
        ariaLabelForHandle={t('canvas.zoom')}
      />
      <span data-zoom-percent className="w-11 shrink-0 text-right text-xs tabular-nums" style={{ color: colors.toolbar.activeText }}>
        {zoomPercent(scale)}%
      </span>
      <BarButton name="shortcuts" label={t('canvas.shortcuts')} pressed={dialogOpen} onClick={() => setDialogOpen(true)}>
        <Keyboard size={16} aria-hidden />
      </BarButton>
      <ShortcutsDialog name="zoom" open={dialogOpen} rows={zoomShortcutRows} look="label" onClose={() => setDialogOpen(false)} />
    </div>
  );
}
