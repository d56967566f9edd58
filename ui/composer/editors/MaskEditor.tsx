// The local mask dialog: paint or erase the region an AI edit may change, with undo and redo by
// replay, a brush sized by slider or Alt-drag, and the instructions to send with the mask.
import { Button, Input, Slider } from 'antd';
import { Redo2, Undo2 } from 'lucide-react';
import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';

import type { MaskEdit } from '../../canvas/generation/runTypes';
import { BrushRing, type BrushRingHandle } from './BrushRing';
import type { EditorProps } from './CropEditor';
import { useEditorKeys } from './editorKeys';
import { EditorModal } from './EditorModal';
import { EditorStage, LoadFailed, StageImage, ZoomRow } from './EditorStage';
import { brushMax, brushMin, clampBrushSize, defaultBrushSize, maskOverlayOpacity, pointerToImage } from './geometry/brush';
import { clearMaskSurfaces, drawStrokePoint, exportMaskPng, maskHasPaint, redrawMaskStrokes, releaseMaskSurfaces, type MaskMode, type MaskStroke } from './tools/maskCanvas';
import { capturePointer, useEditorStage } from './useEditorStage';
import { sizeOf, useNaturalSize } from './useNaturalSize';

export type MaskEditResult = MaskEdit;

export function MaskEditor({ dataUrl, open, onClose, onConfirm }: EditorProps<MaskEditResult>) {
  const shown = open && dataUrl !== '';
  return (
    <EditorModal open={shown} onClose={onClose} width={980} name="mask">
      {shown && <MaskBody key={dataUrl} dataUrl={dataUrl} onClose={onClose} onConfirm={onConfirm} />}
    </EditorModal>
  );
}

interface Adjusting {
  pointerId: number;
  x: number;
  y: number;
  size: number;
}

function MaskBody({ dataUrl, onClose, onConfirm }: Omit<EditorProps<MaskEditResult>, 'open'>) {
  const { t } = useTranslation();
  const natural = useNaturalSize(dataUrl, true);
  const image = sizeOf(natural);
  const stage = useEditorStage(image, true);
  const [instructions, setInstructions] = useState('');
  const [brush, setBrush] = useState(defaultBrushSize);
  const [mode, setMode] = useState<MaskMode>('paint');
  const [error, setError] = useState<string | null>(null);
  const [, setVersion] = useState(0);
  const bump = () => setVersion((v) => v + 1);
  const maskRef = useRef<HTMLCanvasElement | null>(null);
  const overlayRef = useRef<HTMLCanvasElement | null>(null);
  const undoStack = useRef<MaskStroke[]>([]);
  const redoStack = useRef<MaskStroke[]>([]);
  const stroke = useRef<{ pointerId: number; stroke: MaskStroke } | null>(null);
  const [adjusting, setAdjusting] = useState<Adjusting | null>(null);
  const ring = useRef<BrushRingHandle | null>(null);
  // Two canvases of a large picture hold a lot of memory: it goes as soon as they leave the page.
  const attach = (ref: typeof maskRef) => (el: HTMLCanvasElement | null) => {
    if (!el && ref.current) releaseMaskSurfaces({ mask: ref.current });
    ref.current = el;
  };
  const [attachMask] = useState(() => attach(maskRef));
  const [attachOverlay] = useState(() => attach(overlayRef));

  const surfaces = () => (maskRef.current && overlayRef.current ? { mask: maskRef.current, overlay: overlayRef.current } : null);
  const toImage = (e: { clientX: number; clientY: number }) => {
    const overlay = overlayRef.current;
    if (!overlay || !image) return null;
    const r = overlay.getBoundingClientRect();
    return pointerToImage({ x: e.clientX, y: e.clientY }, { left: r.left, top: r.top, width: r.width, height: r.height }, image);
  };
  const stagePoint = (e: { clientX: number; clientY: number }) => {
    const r = stage.stageRef.current?.getBoundingClientRect();
    return r ? { x: e.clientX - r.left, y: e.clientY - r.top } : null;
  };
  const replay = () => {
    const s = surfaces();
    if (s) redrawMaskStrokes(undoStack.current, s.mask, s.overlay);
  };
  const undo = () => {
    if (stroke.current || undoStack.current.length === 0) return;
    redoStack.current.push(undoStack.current.pop()!);
    replay();
    setError(null);
    bump();
  };
  const redo = () => {
    if (stroke.current || redoStack.current.length === 0) return;
    undoStack.current.push(redoStack.current.pop()!);
    replay();
    setError(null);
    bump();
  };
  useEditorKeys(true, false, (key) => (key === 'undo' ? undo() : key === 'redo' ? redo() : undefined));

  const onPointerDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.altKey && (e.button === 0 || e.button === 2)) {
      e.preventDefault();
      capturePointer(e.currentTarget, e.pointerId);
      const p = stagePoint(e);
      if (p) setAdjusting({ pointerId: e.pointerId, x: p.x, y: p.y, size: brush });
      return;
    }
    if (e.button !== 0 || e.altKey) return;
    const s = surfaces();
    const point = toImage(e);
    if (!s || !point) return;
    e.preventDefault();
    capturePointer(e.currentTarget, e.pointerId);
    const next: MaskStroke = { mode, size: brush, points: [point] };
    stroke.current = { pointerId: e.pointerId, stroke: next };
    drawStrokePoint(s, next, 0);
    setError(null);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (adjusting && adjusting.pointerId === e.pointerId) {
      const p = stagePoint(e);
      if (p) setBrush(clampBrushSize(adjusting.size + (p.x - adjusting.x)));
      return;
    }
    ring.current?.follow(stagePoint(e));
    const active = stroke.current;
    const s = surfaces();
    if (!active || active.pointerId !== e.pointerId || !s) return;
    const point = toImage(e);
    if (!point) return;
    active.stroke.points.push(point);
    drawStrokePoint(s, active.stroke, active.stroke.points.length - 1);
  };
  const onPointerEnd = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (adjusting && adjusting.pointerId === e.pointerId) {
      setAdjusting(null);
      return;
    }
    const active = stroke.current;
    if (!active || active.pointerId !== e.pointerId) return;
    stroke.current = null;
    if (active.stroke.points.length > 0) {
      undoStack.current.push(active.stroke);
      redoStack.current = [];
      bump();
    }
  };

  const reset = () => {
    undoStack.current = [];
    redoStack.current = [];
    const s = surfaces();
    if (s) clearMaskSurfaces(s);
    setError(null);
    bump();
  };
  const [exporting, setExporting] = useState(false);
  const confirm = async () => {
    const prompt = instructions.trim();
    if (!prompt) {
      setError(t('canvas.editors.maskPromptRequired'));
      return;
    }
    const mask = maskRef.current;
    if (!mask) return;
    if (!maskHasPaint(mask)) {
      setError(t('canvas.editors.maskRequired'));
      return;
    }
    setExporting(true);
    try {
      onConfirm({ prompt, maskDataUrl: await exportMaskPng(mask) });
    } catch {
      setError(t('canvas.editors.maskExportFailed'));
    } finally {
      setExporting(false);
    }
  };

  const diameter = Math.max(4, brush * stage.imageScale);
  return (
    <div className="flex gap-4" style={{ minHeight: 360 }}>
      <div className="flex-1 min-w-0">
        <EditorStage
          stage={stage}
          name="mask"
          height="max(360px, min(68vh, 720px))"
          media={
            <>
              <StageImage src={dataUrl} />
              {image && (
                <>
                  <canvas ref={attachMask} data-mask-canvas width={image.width} height={image.height} style={{ display: 'none' }} />
                  {/* Shown scaled down from the picture's full size: nearest sampling keeps each frame cheap. */}
                  <canvas
                    ref={attachOverlay}
                    data-mask-overlay
                    width={image.width}
                    height={image.height}
                    style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', cursor: 'none', touchAction: 'none', opacity: maskOverlayOpacity, imageRendering: 'pixelated' }}
                    onPointerDown={onPointerDown}
                    onPointerMove={onPointerMove}
                    onPointerUp={onPointerEnd}
                    onPointerCancel={onPointerEnd}
                    onPointerEnter={(e) => ring.current?.follow(stagePoint(e))}
                    onPointerLeave={() => ring.current?.follow(null)}
                    onContextMenu={(e) => e.preventDefault()}
                  />
                </>
              )}
            </>
          }
        >
          <BrushRing ref={ring} anchor={adjusting && { x: adjusting.x, y: adjusting.y }} diameter={diameter} label={adjusting ? `${brush}px` : null} />
        </EditorStage>
      </div>
      <div className="flex flex-col gap-3" style={{ width: 320, flex: '0 0 320px' }}>
        <h3 className="text-base font-semibold m-0">{t('canvas.editors.maskTitle')}</h3>
        {natural.state === 'failed' && <LoadFailed />}
        <div className="text-sm opacity-70" data-mask-size>
          {image ? `${image.width} x ${image.height}px` : t('canvas.editors.loading')}
        </div>
        <div className="text-xs opacity-60">{t('canvas.editors.maskHint')}</div>
        <div className="flex gap-2">
          <Button className="flex-1" type={mode === 'paint' ? 'primary' : 'default'} data-mask-mode="paint" onClick={() => setMode('paint')}>
            {t('canvas.editors.brush')}
          </Button>
          <Button className="flex-1" type={mode === 'erase' ? 'primary' : 'default'} data-mask-mode="erase" onClick={() => setMode('erase')}>
            {t('canvas.editors.erase')}
          </Button>
        </div>
        <div className="flex items-center gap-1 flex-wrap">
          <Button size="small" icon={<Undo2 size={14} />} title={t('canvas.editors.undoMaskTitle')} disabled={undoStack.current.length === 0} onClick={undo} data-mask-undo>
            {t('canvas.editors.undoMask')}
          </Button>
          <Button size="small" icon={<Redo2 size={14} />} title={t('canvas.editors.redoMaskTitle')} disabled={redoStack.current.length === 0} onClick={redo} data-mask-redo>
            {t('canvas.editors.redoMask')}
          </Button>
          <ZoomRow stage={stage} />
        </div>
        <div>
          <div className="flex justify-between text-sm">
            <span>{t('canvas.editors.brushSize')}</span>
            <span className="tabular-nums" data-brush-size>
              {brush}px
            </span>
          </div>
          <Slider min={brushMin} max={brushMax} step={2} value={brush} onChange={(v) => setBrush(clampBrushSize(Number(v)))} tooltip={{ open: false }} />
        </div>
        <div className="text-sm">{t('canvas.editors.editInstructions')}</div>
        <Input.TextArea
          rows={6}
          value={instructions}
          status={error && !instructions.trim() ? 'error' : undefined}
          placeholder={t('canvas.editors.maskPlaceholder')}
          onChange={(e) => {
            setInstructions(e.target.value);
            setError(null);
          }}
          data-mask-instructions
        />
        {error && (
          <div style={{ color: '#ef4444' }} className="text-sm" data-mask-error>
            {error}
          </div>
        )}
        <div className="flex gap-2 mt-auto justify-end">
          <Button onClick={reset}>{t('canvas.editors.reset')}</Button>
          <Button onClick={onClose}>{t('canvas.editors.cancel')}</Button>
          <Button type="primary" data-editor-confirm loading={exporting} onClick={() => void confirm()}>
            {t('canvas.editors.aiEdit')}
          </Button>
        </div>
      </div>
    </div>
  );
}
