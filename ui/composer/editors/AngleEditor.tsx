// The camera-angle dialog: a CSS preview of the direction and the sliders the AI edit uses.
import { Button, Segmented, Slider } from 'antd';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { EditorProps } from './CropEditor';
import { EditorModal } from './EditorModal';
import { anglePreviewTransform, defaultCameraAngle, type CameraAngle } from './geometry/angle';
import { ReleasingImage } from './ReleasingImage';

export function AngleEditor({ dataUrl, open, onClose, onConfirm }: EditorProps<CameraAngle>) {
  const shown = open && dataUrl !== '';
  return (
    <EditorModal open={shown} onClose={onClose} width={860} name="angle">
      {shown && <AngleBody dataUrl={dataUrl} onClose={onClose} onConfirm={onConfirm} />}
    </EditorModal>
  );
}

function AngleSlider(p: { label: string; value: number; min: number; max: number; step: number; suffix?: string; name: string; onChange(v: number): void }) {
  return (
    <div data-angle-slider={p.name}>
      <div className="flex justify-between text-sm">
        <span>{p.label}</span>
        <span className="tabular-nums opacity-70">
          {Number.isInteger(p.step) ? Math.round(p.value) : p.value.toFixed(1)}
          {p.suffix ? ` ${p.suffix}` : ''}
        </span>
      </div>
      <Slider min={p.min} max={p.max} step={p.step} value={p.value} onChange={(v) => p.onChange(Number(v))} tooltip={{ open: false }} />
    </div>
  );
}

function AngleBody({ dataUrl, onConfirm }: Omit<EditorProps<CameraAngle>, 'open'>) {
  const { t } = useTranslation();
  const [angle, setAngle] = useState<CameraAngle>(defaultCameraAngle);
  const set = (patch: Partial<CameraAngle>) => setAngle((a) => ({ ...a, ...patch }));
  return (
    <div className="flex flex-col gap-4">
      <div>
        <h3 className="text-base font-semibold m-0">{t('canvas.editors.angleTitle')}</h3>
        <div className="text-xs opacity-60 mt-1">{t('canvas.editors.angleDescription')}</div>
      </div>
      <div className="flex gap-8">
        <div className="flex flex-col items-center gap-3" style={{ width: 280 }}>
          <div className="flex items-center justify-center" style={{ width: 260, height: 240 }}>
            <ReleasingImage src={dataUrl} alt="" data-angle-preview style={{ width: 192, height: 192, objectFit: 'cover', borderRadius: 10, transform: anglePreviewTransform(angle), transition: 'transform 120ms ease-out', boxShadow: '0 10px 30px rgba(0,0,0,.25)' }} />
          </div>
          <div style={{ width: 180, height: 18, borderRadius: '50%', background: 'radial-gradient(closest-side, rgba(0,0,0,.28), transparent)' }} />
          <Button size="small" onClick={() => setAngle(defaultCameraAngle)}>
            {t('canvas.editors.reset')}
          </Button>
        </div>
        <div className="flex-1 flex flex-col gap-3">
          <AngleSlider name="horizontal" label={t('canvas.editors.horizontal')} value={angle.horizontalAngle} min={-60} max={60} step={1} suffix="deg" onChange={(v) => set({ horizontalAngle: v })} />
          <AngleSlider name="pitch" label={t('canvas.editors.pitch')} value={angle.pitchAngle} min={-45} max={45} step={1} suffix="deg" onChange={(v) => set({ pitchAngle: v })} />
          <AngleSlider name="distance" label={t('canvas.editors.distance')} value={angle.cameraDistance} min={1} max={10} step={0.1} onChange={(v) => set({ cameraDistance: v })} />
          <div className="flex items-center justify-between text-sm">
            <span>{t('canvas.editors.lens')}</span>
            <Segmented
              size="small"
              value={angle.wideAngle ? 'wide' : 'standard'}
              onChange={(v) => set({ wideAngle: v === 'wide' })}
              options={[
                { value: 'standard', label: t('canvas.editors.standard') },
                { value: 'wide', label: t('canvas.editors.wide') },
              ]}
            />
          </div>
          <Button type="primary" className="mt-2" data-editor-confirm onClick={() => onConfirm(angle)}>
            {t('canvas.editors.aiGenerate')}
          </Button>
        </div>
      </div>
    </div>
  );
}
