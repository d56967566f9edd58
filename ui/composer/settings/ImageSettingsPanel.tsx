// Image quality, size, background and count. The form stores nothing: each change goes to the host.
import { Input, InputNumber, Switch } from 'antd';
import { ArrowRight } from 'lucide-react';
import { useEffect, useState, type KeyboardEvent } from 'react';

import {
  alignToSizeStep,
  findImageSizePreset,
  imageQualityOptions,
  imageSizePresets,
  imageQualityLabel,
  parseImageSize,
  shownImageCount,
} from '../../ai/generationSettings';
import { useTranslation } from 'react-i18next';
import type { CanvasColors } from '../../canvas/palette';
import { FormTitle, OptionGrid, SectionTitle, outlineFor } from './controls';
import type { SettingsFormProps } from './formTypes';
import { blurFocusedFieldOnPress } from './focus';
import { SettingsPanelTheme, useSettingsColors } from './theme';
import { Tooltip } from '../../app/tooltip/Tooltip';

export interface ImageSettingsPanelProps extends SettingsFormProps {
  showTitle?: boolean;
  maxCount?: number;
}

/** What a size field commits: floor of the typed number, else the shown value, else 1024; at least 1. */
export function commitSizeField(typed: string, shown: number, align: boolean): number {
  const n = Math.floor(Number(typed.trim() === '' ? NaN : typed));
  const base = Number.isFinite(n) ? n : Number.isFinite(shown) && shown > 0 ? shown : 1024;
  return alignToSizeStep(Math.max(1, base), align);
}

function SizeField({ prefix, value, disabled, onCommit, colors }: { prefix: string; value: number; disabled: boolean; onCommit(text: string): number; colors: CanvasColors }) {
  const [draft, setDraft] = useState(String(value));
  // A shown value that changes resets the field.
  useEffect(() => setDraft(String(value)), [value]);
  // Only a changed field commits: leaving it untouched keeps the stored size (a ratio stays a ratio).
  const commit = () => {
    if (disabled || draft === String(value)) return;
    setDraft(String(onCommit(draft)));
  };
  return (
    <Input
      prefix={<span style={{ color: colors.node.muted }}>{prefix}</span>}
      value={disabled ? '' : draft}
      disabled={disabled}
      inputMode="numeric"
      aria-label={prefix}
      data-size-field={prefix}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === 'Enter') commit();
      }}
    />
  );
}

export function ImageSettingsPanel({ config, onConfigChange, theme, className, showTitle = true, maxCount = 15 }: ImageSettingsPanelProps) {
  const { t } = useTranslation();
  const { colors: current } = useSettingsColors();
  const colors = theme ?? current;
  // On at every opening; kept only while the form is shown.
  const [align, setAlign] = useState(true);
  const quality = config.quality || 'auto';
  const count = shownImageCount(config.count, maxCount);
  const size = config.size || 'auto';
  const selected = findImageSizePreset(size);
  const shown = parseImageSize(size, selected ?? imageSizePresets[0]);
  const isAuto = size === 'auto';

  const commit = (side: 'width' | 'height', text: string) => {
    const n = commitSizeField(text, shown[side], align);
    const other = alignToSizeStep(side === 'width' ? shown.height : shown.width, align);
    onConfigChange('size', side === 'width' ? `${n}x${other}` : `${other}x${n}`);
    return n;
  };

  return (
    <SettingsPanelTheme>
      <div className={className} data-settings-form="image" onPointerDownCapture={blurFocusedFieldOnPress}>
        {showTitle && <FormTitle colors={colors}>{t('settingsPanels.image.title')}</FormTitle>}
        <SectionTitle colors={colors}>{t('settingsPanels.image.quality')}</SectionTitle>
        <OptionGrid
          name="quality"
          colors={colors}
          columns={4}
          selected={quality}
          options={imageQualityOptions.map((v) => ({ value: v, label: imageQualityLabel(v) }))}
          onPick={(v) => onConfigChange('quality', v)}
        />
        <SectionTitle
          colors={colors}
          extra={
            <Tooltip title={t('settingsPanels.image.align16Hint')}>
              <span className="flex items-center gap-1.5">
                {t('settingsPanels.image.align16')}
                <Switch size="small" checked={align} onChange={setAlign} data-align-switch />
              </span>
            </Tooltip>
          }
        >
          {t('settingsPanels.image.size')}
        </SectionTitle>
        <div className="flex items-center gap-2">
          <SizeField prefix="W" value={shown.width} disabled={isAuto} colors={colors} onCommit={(text) => commit('width', text)} />
          <ArrowRight size={14} aria-hidden style={{ color: colors.node.muted, flex: 'none' }} />
          <SizeField prefix="H" value={shown.height} disabled={isAuto} colors={colors} onCommit={(text) => commit('height', text)} />
        </div>
        <SectionTitle colors={colors}>{t('settingsPanels.image.aspectRatio')}</SectionTitle>
        <OptionGrid
          name="size"
          colors={colors}
          columns={4}
          selected={selected?.stored ?? ''}
          options={imageSizePresets.map((p) => ({ value: p.stored, label: p.label, outline: outlineFor(p.width, p.height, 24) }))}
          onPick={(v) => onConfigChange('size', v)}
        />
        <div className="mt-4 flex items-start justify-between gap-3">
          <div>
            <div className="text-xs font-medium" style={{ color: colors.node.text }}>
              {t('settingsPanels.image.transparent')}
            </div>
            <div className="text-[11px]" style={{ color: colors.node.muted }}>
              {t('settingsPanels.image.transparentHint')}
            </div>
          </div>
          <Switch size="small" checked={config.background === 'transparent'} onChange={(on) => onConfigChange('background', on ? 'transparent' : '')} />
        </div>
        <SectionTitle colors={colors}>{t('settingsPanels.image.count')}</SectionTitle>
        <OptionGrid
          name="count"
          colors={colors}
          columns={5}
          selected={String(count)}
          options={Array.from({ length: 10 }, (_, i) => ({ value: String(i + 1), label: t('settingsPanels.image.images', { count: i + 1 }) }))}
          onPick={(v) => onConfigChange('count', v)}
        />
        <InputNumber
          className="mt-2 w-full"
          min={1}
          max={maxCount}
          precision={0}
          value={count}
          aria-label={t('settingsPanels.image.count')}
          onChange={(v) => onConfigChange('count', v ? String(v) : '1')}
        />
      </div>
    </SettingsPanelTheme>
  );
}
