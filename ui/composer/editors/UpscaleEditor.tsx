// The upscale dialog: a target long edge (1K, 2K, 4K) and a resampling algorithm.
import { Button, Segmented } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { EditorProps } from './CropEditor';
import { EditorModal } from './EditorModal';
import { LoadFailed } from './EditorStage';
import { defaultUpscaleSettings, fitLongEdge, initialUpscaleTarget, upscaleAlgorithms, upscaleTargets, upscaleVerdict, type UpscaleSettings } from './geometry/resize';
import { ReleasingImage } from './ReleasingImage';
import { sizeOf, useNaturalSize } from './useNaturalSize';

export function UpscaleEditor({ dataUrl, open, onClose, onConfirm }: EditorProps<UpscaleSettings>) {
  const shown = open && dataUrl !== '';
  return (
    <EditorModal open={shown} onClose={onClose} width={820} name="upscale">
      {shown && <UpscaleBody dataUrl={dataUrl} onClose={onClose} onConfirm={onConfirm} />}
    </EditorModal>
  );
}

function UpscaleBody({ dataUrl, onConfirm }: Omit<EditorProps<UpscaleSettings>, 'open'>) {
  const { t } = useTranslation();
  const natural = useNaturalSize(dataUrl, true);
  const size = sizeOf(natural);
  const longEdge = size ? Math.max(size.width, size.height) : null;
  const [settings, setSettings] = useState<UpscaleSettings>(defaultUpscaleSettings);
  useEffect(() => {
    if (longEdge !== null) setSettings((s) => ({ ...s, targetLongEdge: initialUpscaleTarget(longEdge) }));
  }, [longEdge]);
  const verdict = upscaleVerdict(size, settings.targetLongEdge);
  const output = size ? fitLongEdge(size.width, size.height, settings.targetLongEdge) : null;
  return (
    <div className="flex flex-col gap-4">
      <h3 className="text-base font-semibold m-0">{t('canvas.editors.upscaleTitle')}</h3>
      {natural.state === 'failed' && <LoadFailed />}
      <div className="flex gap-6">
        <div className="flex-1 min-w-0 flex flex-col items-center gap-2">
          <ReleasingImage src={dataUrl} alt="" style={{ maxHeight: 320, maxWidth: '100%', objectFit: 'contain', borderRadius: 8 }} />
          <div className="text-sm" data-upscale-source>
            <span className="opacity-60">{t('canvas.editors.source')}</span> {size ? `${size.width} x ${size.height} px` : t('canvas.editors.loading')}
          </div>
        </div>
        <div className="flex-1 min-w-0 flex flex-col gap-3">
          <div className="text-sm font-medium">{t('canvas.editors.targetPixels')}</div>
          <Segmented
            block
            value={settings.targetLongEdge}
            onChange={(v) => setSettings((s) => ({ ...s, targetLongEdge: Number(v) }))}
            options={upscaleTargets.map((target) => ({ value: target.value, label: `${target.label} · ${target.value}px`, disabled: longEdge === null || longEdge >= target.value }))}
            data-upscale-targets
          />
          <div className="text-sm font-medium">{t('canvas.editors.algorithm')}</div>
          <div className="flex flex-col gap-2">
            {upscaleAlgorithms.map((a) => (
              <Button key={a} block type={settings.algorithm === a ? 'primary' : 'default'} ghost={settings.algorithm === a} data-upscale-algorithm={a} onClick={() => setSettings((s) => ({ ...s, algorithm: a }))} style={{ height: 'auto', padding: '6px 12px', textAlign: 'left', justifyContent: 'flex-start' }}>
                <span className="flex flex-col items-start">
                  <span>{t(`canvas.editors.${a}`)}</span>
                  <span className="text-xs opacity-60">{t(`canvas.editors.${a}Description`)}</span>
                </span>
              </Button>
            ))}
          </div>
          <div className="text-sm" data-upscale-output>
            <span className="opacity-60">{t('canvas.editors.outputSize')}</span> {output ? `${output.width} x ${output.height} px` : t('canvas.editors.unknown')}
          </div>
          {!verdict.possible && verdict.reason !== 'unknown' && (
            <div style={{ color: '#ef4444' }} className="text-sm" data-upscale-message>
              {t(verdict.reason === 'maxReached' ? 'canvas.editors.maxReached' : 'canvas.editors.targetReached')}
            </div>
          )}
          <Button type="primary" disabled={!verdict.possible} data-editor-confirm onClick={() => onConfirm(settings)}>
            {t('canvas.editors.upscale')}
          </Button>
        </div>
      </div>
    </div>
  );
}
