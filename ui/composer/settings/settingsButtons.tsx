// The four settings buttons: a summary of the settings, and the form in a floating panel.
import { InputNumber } from 'antd';
import { useTranslation } from 'react-i18next';

import {
  audioFormatLabel,
  audioVoiceLabel,
  formatAudioSpeed,
  imageQualityLabel,
  imageSizeLabel,
  reasoningEffortLabel,
  shownImageCount,
  videoResolutionLabel,
  videoSecondsLabel,
  videoSizeLabel,
} from '../../ai/generationSettings';
import type { AiConfig } from '../../ai/types';
import { t } from '../../app/i18n';
import { AudioSettingsPanel } from './AudioSettingsPanel';
import type { SettingsChange } from './formTypes';
import { ImageSettingsPanel } from './ImageSettingsPanel';
import { SettingsPopover, type SettingsPlacement } from './SettingsPopover';
import { TextSettingsPanel } from './TextSettingsPanel';
import { SettingsPanelTheme } from './theme';
import { VideoSettingsPanel } from './VideoSettingsPanel';

interface ButtonProps {
  config: AiConfig;
  onConfigChange: SettingsChange;
  buttonClassName?: string;
  placement?: SettingsPlacement;
}

const join = (...parts: string[]) => parts.join(' · ');

export const imageSettingsLabel = (c: AiConfig) =>
  join(imageQualityLabel(c.quality || 'auto'), imageSizeLabel(c.size || 'auto'), t('canvas.controls.images', { count: shownImageCount(c.count, 15) }));
export const videoSettingsLabel = (c: AiConfig) => join(videoResolutionLabel(c.vquality, c.model || c.videoModel), videoSizeLabel(c.size), videoSecondsLabel(c.videoSeconds));
export const audioSettingsLabel = (c: AiConfig) => join(audioVoiceLabel(c.audioVoice), audioFormatLabel(c.audioFormat), formatAudioSpeed(c.audioSpeed));
export const textSettingsLabel = (c: AiConfig, count: number) =>
  join(t('canvas.controls.reasoning'), reasoningEffortLabel(c.reasoningEffort), t('canvas.controls.generations', { count }));

export function ImageSettingsPopover(p: ButtonProps & { onOpenChange?(open: boolean): void }) {
  useTranslation();
  return (
    <SettingsPopover kind="image" label={imageSettingsLabel(p.config)} placement={p.placement} buttonClassName={p.buttonClassName} onOpenChange={p.onOpenChange}>
      <ImageSettingsPanel config={p.config} onConfigChange={p.onConfigChange} />
    </SettingsPopover>
  );
}
export const ImageSettingsButton = ImageSettingsPopover;

export function VideoSettingsPopover(p: ButtonProps) {
  useTranslation();
  return (
    <SettingsPopover kind="video" label={videoSettingsLabel(p.config)} placement={p.placement} buttonClassName={p.buttonClassName}>
      <VideoSettingsPanel config={p.config} onConfigChange={p.onConfigChange} />
    </SettingsPopover>
  );
}
export const VideoSettingsButton = VideoSettingsPopover;

export function AudioSettingsPopover(p: ButtonProps) {
  useTranslation();
  return (
    <SettingsPopover kind="audio" label={audioSettingsLabel(p.config)} placement={p.placement} buttonClassName={p.buttonClassName}>
      <AudioSettingsPanel config={p.config} onConfigChange={p.onConfigChange} />
    </SettingsPopover>
  );
}
export const AudioSettingsButton = AudioSettingsPopover;

export function TextSettingsPopover(p: ButtonProps & { count: number; onCountChange(count: number): void }) {
  const { t: tr } = useTranslation();
  return (
    <SettingsPopover kind="text" unbounded label={textSettingsLabel(p.config, p.count)} placement={p.placement} buttonClassName={p.buttonClassName}>
      <TextSettingsPanel config={p.config} onConfigChange={p.onConfigChange} />
      <SettingsPanelTheme>
        <div className="mt-4 text-xs font-medium opacity-70">{tr('settingsPanels.text.count')}</div>
        <InputNumber className="mt-2 w-full" min={1} max={15} precision={0} value={p.count} onChange={(v) => p.onCountChange(v ? Number(v) : 1)} />
      </SettingsPanelTheme>
    </SettingsPopover>
  );
}
export const TextSettingsButton = TextSettingsPopover;
