// Speech voice, format, speed and instructions.
import { Input } from 'antd';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import {
  audioFormatLabel,
  audioFormatOptions,
  audioSpeedPresets,
  audioVoiceLabel,
  audioVoiceOptions,
  formatAudioSpeed,
  normalizeAudioFormat,
  normalizeAudioSpeed,
  normalizeAudioVoice,
} from '../../ai/generationSettings';
import { FormTitle, OptionGrid, SectionTitle } from './controls';
import { blurFocusedFieldOnPress } from './focus';
import type { SettingsFormProps } from './formTypes';
import { SettingsPanelTheme, useSettingsColors } from './theme';

export function AudioSettingsPanel({ config, onConfigChange, theme, className }: SettingsFormProps) {
  const { t } = useTranslation();
  const { colors: current } = useSettingsColors();
  const colors = theme ?? current;
  const speed = normalizeAudioSpeed(config.audioSpeed);
  // While the field is being typed in it shows the text typed, whatever the host makes of it.
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <SettingsPanelTheme>
      <div className={className} data-settings-form="audio" onPointerDownCapture={blurFocusedFieldOnPress}>
        <FormTitle colors={colors}>{t('settingsPanels.audio.title')}</FormTitle>
        <SectionTitle colors={colors}>{t('settingsPanels.audio.voice')}</SectionTitle>
        <OptionGrid
          name="voice"
          colors={colors}
          columns={3}
          selected={normalizeAudioVoice(config.audioVoice)}
          options={audioVoiceOptions.map((v) => ({ value: v, label: audioVoiceLabel(v) }))}
          onPick={(v) => onConfigChange('audioVoice', v)}
        />
        <SectionTitle colors={colors}>{t('settingsPanels.audio.format')}</SectionTitle>
        <OptionGrid
          name="format"
          colors={colors}
          columns={3}
          selected={normalizeAudioFormat(config.audioFormat)}
          options={audioFormatOptions.map((v) => ({ value: v, label: audioFormatLabel(v) }))}
          onPick={(v) => onConfigChange('audioFormat', v)}
        />
        <SectionTitle colors={colors}>{t('settingsPanels.audio.speed')}</SectionTitle>
        <OptionGrid
          name="speed"
          colors={colors}
          columns={4}
          selected={speed}
          options={audioSpeedPresets.map((v) => ({ value: v, label: formatAudioSpeed(v) }))}
          onPick={(v) => onConfigChange('audioSpeed', v)}
        />
        <Input
          className="mt-2"
          type="number"
          step={0.05}
          min={0.25}
          max={4}
          aria-label={t('settingsPanels.audio.speed')}
          data-speed-field
          value={typed ?? (config.audioSpeed || '1')}
          onChange={(e) => {
            setTyped(e.target.value);
            onConfigChange('audioSpeed', e.target.value);
          }}
          onBlur={(e) => {
            setTyped(null);
            onConfigChange('audioSpeed', normalizeAudioSpeed(e.target.value));
          }}
        />
        <SectionTitle colors={colors}>{t('settingsPanels.audio.instructions')}</SectionTitle>
        <Input.TextArea
          style={{ height: 80, resize: 'none' }}
          placeholder={t('settingsPanels.audio.instructionsPlaceholder')}
          value={config.audioInstructions}
          onChange={(e) => onConfigChange('audioInstructions', e.target.value)}
        />
      </div>
    </SettingsPanelTheme>
  );
}
