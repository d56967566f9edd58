// The crop dialog: a rectangle over the staged picture, moved or resized by eight handles, in a
// free, fixed, original or named ratio.
import { Button, Segmented } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { EditorModal } from './EditorModal';
import { followPointer } from './followPointer';
import { EditorStage, LoadFailed, StageImage, ZoomRow } from './EditorStage';
import {
  cropAspectRatio,
  cropHandles,
  cropModes,
  cropPixelRatio,
  cropPixelSize,
  defaultCropRect,
  fitCropToRatio,
  moveCropRect,
  reducedRatioLabel,
  resizeCropRect,
  type CropHandle,
  type CropMode,
  type CropRect,
} from './geometry/crop';
import { useEditorStage } from './useEditorStage';
import { sizeOf, useNaturalSize } from './useNaturalSize';

export interface EditorProps<R> {
  dataUrl: string;
  open: boolean;
  onClose(): void;
  onConfirm(result: R): void;
}

const handleCursor: Record<CropHandle, string> = { nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize' };
const handleAt = (h: CropHandle) => ({ left: h.includes('w') ? '0%' : h.includes('e') ? '100%' : '50%', top: h.includes('n') ? '0%' : h.includes('s') ? '100%' : '50%' });
const pct = (v: number) => `${v * 100}%`;

export function CropEditor({ dataUrl, open, onClose, onConfirm }: EditorProps<CropRect>) {
  const shown = open && dataUrl !== '';
  return (
    <EditorModal open={shown} onClose={onClose} width={780} title={<CropTitle />} name="crop">
      {shown && <CropBody dataUrl={dataUrl} onClose={onClose} onConfirm={onConfirm} />}
    </EditorModal>
  );
}

function CropTitle() {
  const { t } = useTranslation();
  return <>{t('canvas.editors.cropTitle')}</>;
}

function CropBody({ dataUrl, onClose, onConfirm }: Omit<EditorProps<CropRect>, 'open'>) {
  const { t } = useTranslation();
  const natural = useNaturalSize(dataUrl, true);
  const image = sizeOf(natural);
  const stage = useEditorStage(image, true);
  const [rect, setRect] = useState<CropRect>(defaultCropRect);
  const [mode, setMode] = useState<CropMode>('free');
  const [fixed, setFixed] = useState<number | null>(null);
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);

  const ratio = cropAspectRatio(mode, image, fixed);

  const startDrag = (e: React.PointerEvent, handle: CropHandle | null) => {
    if (e.button !== 0 || !stage.stageRef.current) return;
    e.preventDefault();
    e.stopPropagation();
    endDrag.current?.();
    const box = stage.stageRef.current.getBoundingClientRect();
    const start = rect;
    const from = { x: e.clientX, y: e.clientY };
    const move = (ev: PointerEvent) => {
      const dx = (ev.clientX - from.x) / Math.max(1, box.width);
      const dy = (ev.clientY - from.y) / Math.max(1, box.height);
      setRect(handle ? resizeCropRect(start, dx, dy, handle, ratio, box) : moveCropRect(start, dx, dy));
    };
    endDrag.current = followPointer(move, () => {
      endDrag.current = null;
    });
  };

  const chooseMode = (next: CropMode) => {
    setMode(next);
    const nextFixed = next === 'fixed' && image ? cropPixelRatio(rect, image) : null;
    setFixed(nextFixed);
    const r = cropAspectRatio(next, image, nextFixed);
    if (r && image) setRect(fitCropToRatio(rect, r, image));
  };

  const px = image ? cropPixelSize(rect, image) : null;
  const modeLabel = (m: CropMode) => (m === 'free' ? t('canvas.editors.free') : m === 'fixed' ? t('canvas.editors.fixed') : m === 'original' ? t('canvas.editors.originalMode') : m);
  return (
    <div className="flex flex-col gap-3">
      {natural.state === 'failed' && <LoadFailed />}
      <EditorStage
        stage={stage}
        name="crop"
        height="max(340px, min(62vh, 620px))"
        media={<StageImage src={dataUrl} />}
      >
        {image && (
          <>
            <div style={{ position: 'absolute', inset: 0, overflow: 'hidden', pointerEvents: 'none' }}>
              <div style={{ position: 'absolute', left: pct(rect.x), top: pct(rect.y), width: pct(rect.width), height: pct(rect.height), boxShadow: '0 0 0 99999px rgba(0,0,0,.55)' }} />
            </div>
            <div
              data-crop-rect
              onPointerDown={(e) => startDrag(e, null)}
              style={{ position: 'absolute', left: pct(rect.x), top: pct(rect.y), width: pct(rect.width), height: pct(rect.height), border: '2px solid #fff', cursor: 'move', boxSizing: 'border-box', touchAction: 'none' }}
            >
              {[1, 2].map((i) => (
                <div key={`v${i}`} style={{ position: 'absolute', top: 0, bottom: 0, left: `${(i * 100) / 3}%`, borderLeft: '1px solid rgba(255,255,255,.5)', pointerEvents: 'none' }} />
              ))}
              {[1, 2].map((i) => (
                <div key={`h${i}`} style={{ position: 'absolute', left: 0, right: 0, top: `${(i * 100) / 3}%`, borderTop: '1px solid rgba(255,255,255,.5)', pointerEvents: 'none' }} />
              ))}
              {cropHandles.map((h) => (
                <button
                  key={h}
                  type="button"
                  data-crop-handle={h}
                  aria-label={t('canvas.editors.adjustCrop')}
                  onPointerDown={(e) => startDrag(e, h)}
                  style={{ position: 'absolute', ...handleAt(h), width: 12, height: 12, marginLeft: -6, marginTop: -6, borderRadius: 6, background: '#fff', border: '1px solid #0006', cursor: handleCursor[h], padding: 0 }}
                />
              ))}
            </div>
          </>
        )}
      </EditorStage>
      <div className="flex items-center justify-between gap-2 flex-wrap">
        <Segmented size="small" value={mode} onChange={(v) => chooseMode(v as CropMode)} options={cropModes.map((m) => ({ value: m, label: modeLabel(m) }))} data-crop-modes />
        <ZoomRow stage={stage} />
      </div>
      <div className="text-xs opacity-60">{t('canvas.editors.cropHint')}</div>
      <div className="flex gap-4 text-sm" data-crop-info>
        <span>{t('canvas.editors.cropSize', { size: px ? `${px.width} x ${px.height}` : t('canvas.editors.unknown') })}</span>
        <span>{t('canvas.editors.ratio', { ratio: px ? reducedRatioLabel(px.width, px.height) : t('canvas.editors.unknown') })}</span>
        {image && <span>{t('canvas.editors.original', { width: image.width, height: image.height })}</span>}
      </div>
      <div className="flex justify-end gap-2">
        <Button onClick={() => setRect(defaultCropRect)}>{t('canvas.editors.reset')}</Button>
        <Button onClick={onClose}>{t('canvas.editors.cancel')}</Button>
        <Button type="primary" data-editor-confirm disabled={!image} onClick={() => onConfirm(rect)}>
          {t('canvas.editors.confirmCrop')}
        </Button>
      </div>
    </div>
  );
}
