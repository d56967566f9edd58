// Video resolution, size and duration, by model family.
import { InputNumber } from 'antd';
import { ArrowRight } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { normalizeVideoSize, parseVideoSize, videoDurationChoices, videoSizePresetLabel, videoSizePresets } from '../../ai/generationSettings';
import { selectedVideoResolution, selectedVideoSeconds, typedVideoSeconds, videoFactsFor, type VideoFacts } from '../../ai/videoFamilies';
import { FormTitle, OptionGrid, SectionTitle, outlineFor } from './controls';
import { blurFocusedFieldOnPress } from './focus';
import type { SettingsFormProps } from './formTypes';
import { SettingsPanelTheme, useSettingsColors } from './theme';

export interface VideoSettingsPanelProps extends SettingsFormProps {
  showTitle?: boolean;
}

/** The fixed note under an H3 model's resolutions. */
export function h3VariantNote(facts: Pick<VideoFacts, 'profile' | 'variant'>): string {
  if (facts.profile === 'four-step') return '四步采样：支持 480p、768p、1080p；最多 9 张图片、3 个视频和 3 个音频参考。';
  if (facts.profile === 'enhanced') return '官方提示词增强：支持 768p、1080p、2K、4K；会启用额外计费的官方提示词增强。';
  if (facts.variant === 'manga') return '漫剧特供：支持 768p、2K、4K；常规生成较慢，超分会继续排队。';
  if (facts.variant === 'quantized') return '量化版当前渠道固定 10 秒，最多 4 张图片参考；不支持视频或音频参考。';
  return '日常全能：支持 768p、1080p、2K、4K；可纯文本或连接参考素材。';
}

/** What a size field sends: floor of the typed number, else the shown value, else 720; at least 1. */
export function typedVideoSide(typed: number | string | null, shown: number): number {
  const n = Math.floor(Number(typed === null || typed === '' ? NaN : typed));
  return Math.max(1, Number.isFinite(n) ? n : shown > 0 ? shown : 720);
}

export function VideoSettingsPanel({ config, onConfigChange, theme, className, showTitle = true }: VideoSettingsPanelProps) {
  const { t } = useTranslation();
  const { colors: current } = useSettingsColors();
  const colors = theme ?? current;
  const facts = videoFactsFor(config);
  const resolution = selectedVideoResolution(config.vquality, facts.family);
  const size = normalizeVideoSize(config.size);
  const shown = parseVideoSize(size);
  const isAuto = size === 'auto';
  const seconds = selectedVideoSeconds(config.videoSeconds, facts.fixedSeconds);
  const choices = facts.fixedSeconds ?? videoDurationChoices.filter((n) => n <= facts.maxSeconds);
  const sendSize = (side: 'width' | 'height', typed: number | string | null) => {
    const n = typedVideoSide(typed, shown[side]);
    onConfigChange('size', side === 'width' ? `${n}x${shown.height}` : `${shown.width}x${n}`);
  };

  return (
    <SettingsPanelTheme>
      <div className={className} data-settings-form="video" onPointerDownCapture={blurFocusedFieldOnPress}>
        {showTitle && <FormTitle colors={colors}>{t('settingsPanels.video.title')}</FormTitle>}
        <SectionTitle colors={colors}>{t('settingsPanels.video.quality')}</SectionTitle>
        <OptionGrid
          name="vquality"
          colors={colors}
          columns={facts.resolutions.length === 3 ? 3 : 2}
          selected={resolution}
          options={facts.resolutions.map((r) => ({ value: r.value, label: r.label }))}
          onPick={(v) => onConfigChange('vquality', v)}
        />
        {facts.family === 'h3' && (
          <div data-h3-note className="mt-2 rounded-lg px-2.5 py-2 text-[11px] leading-relaxed" style={{ background: colors.toolbar.activeBg, color: colors.node.muted }}>
            {h3VariantNote(facts)}
          </div>
        )}
        <SectionTitle colors={colors}>{t('settingsPanels.video.size')}</SectionTitle>
        <div className="flex items-center gap-2">
          <InputNumber className="flex-1" prefix="W" aria-label="W" disabled={isAuto} value={isAuto ? null : shown.width} min={1} onChange={(v) => sendSize('width', v)} />
          <ArrowRight size={14} aria-hidden style={{ color: colors.node.muted, flex: 'none' }} />
          <InputNumber className="flex-1" prefix="H" aria-label="H" disabled={isAuto} value={isAuto ? null : shown.height} min={1} onChange={(v) => sendSize('height', v)} />
        </div>
        <div className="mt-2">
          <OptionGrid
            name="size"
            colors={colors}
            columns={3}
            selected={size}
            options={videoSizePresets.map((p) => {
              const [w, h] = p.value.split('x').map(Number);
              return { value: p.value, label: videoSizePresetLabel(p), hint: p.value === 'auto' ? undefined : p.value, outline: outlineFor(w, h, 26) };
            })}
            onPick={(v) => onConfigChange('size', v)}
          />
        </div>
        <SectionTitle colors={colors}>{t('settingsPanels.video.seconds')}</SectionTitle>
        <OptionGrid
          name="seconds"
          colors={colors}
          columns={Math.max(2, Math.min(5, choices.length))}
          selected={seconds}
          options={choices.map((n) => ({ value: String(n), label: `${n}s` }))}
          onPick={(v) => onConfigChange('videoSeconds', v)}
        />
        <InputNumber
          className="mt-2 w-full"
          aria-label={t('settingsPanels.video.seconds')}
          min={facts.fixedSeconds ? facts.fixedSeconds[0] : 1}
          max={facts.maxSeconds}
          value={Number(seconds)}
          onChange={(v) => onConfigChange('videoSeconds', typedVideoSeconds(v, facts.fixedSeconds, facts.maxSeconds))}
        />
      </div>
    </SettingsPanelTheme>
  );
}
