// The preferences tab: the default model of each capability and the generation defaults. Every
// change goes straight into the AI configuration store, which keeps it.
import { Input } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { audioFormatLabel, audioFormatOptions, audioVoiceLabel, audioVoiceOptions, normalizeAudioSpeed } from '../../ai/generationSettings';
import type { AiConfig, ModelCapability } from '../../ai/types';
import { ModelPicker } from '../../composer/pickers/ModelPicker';
import { VideoModelPicker } from '../../composer/pickers/VideoModelPicker';
import { Select, SelectItem, SelectTrigger } from '../../composer/select/Select';
import { SettingsField } from './SettingsField';
import { settlePreferenceFields } from './settlePreferences';
import { clampCanvasImageCount } from './settingsRules';

export const defaultModelRows: { capability: ModelCapability; field: 'imageModel' | 'videoModel' | 'textModel' | 'audioModel'; labelKey: string }[] = [
  { capability: 'image', field: 'imageModel', labelKey: 'config.preferences.defaultImageModel' },
  { capability: 'video', field: 'videoModel', labelKey: 'config.preferences.defaultVideoModel' },
  { capability: 'text', field: 'textModel', labelKey: 'config.preferences.defaultTextModel' },
  { capability: 'audio', field: 'audioModel', labelKey: 'config.preferences.defaultAudioModel' },
];


function OptionSelect({ name, value, options, label, onChange }: { name: string; value: string; options: readonly string[]; label(v: string): string; onChange(v: string): void }) {
  const [open, setOpen] = useState(false);
  return (
    <Select
      name={name}
      value={value}
      open={open}
      onOpenChange={setOpen}
      onValueChange={onChange}
      contentWidth={200}
      trigger={<SelectTrigger data-option-select={name} className="w-full">{label(value)}</SelectTrigger>}
    >
      {options.map((o) => (
        <SelectItem key={o} value={o}>
          {label(o)}
        </SelectItem>
      ))}
    </Select>
  );
}

export function PreferencesTab({ onMissingConfig }: { onMissingConfig(): void }) {
  const { t } = useTranslation();
  const config = useAiConfigStore((s) => s.config);
  const update = <K extends keyof AiConfig>(key: K, value: AiConfig[K]) => useAiConfigStore.getState().updateConfig(key, value);
  // Leaving the page with a field still focused must not leave its raw text behind.
  useEffect(() => () => settlePreferenceFields(), []);

  return (
    <div data-preferences className="flex flex-col gap-6">
      <section className="flex flex-col gap-3">
        <h3 className="m-0 text-base font-semibold">{t('config.preferences.defaultModels')}</h3>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-4">
          {defaultModelRows.map((row) => (
            <SettingsField key={row.field} name={row.field} label={t(row.labelKey)}>
              {row.capability === 'video' ? (
                <VideoModelPicker compact config={config} value={config.videoModel} onChange={(ref) => update('videoModel', ref)} onMissingConfig={onMissingConfig} />
              ) : (
                <ModelPicker
                  fullWidth
                  config={config}
                  capability={row.capability}
                  value={config[row.field]}
                  onChange={(ref) => update(row.field, ref)}
                  onMissingConfig={onMissingConfig}
                />
              )}
            </SettingsField>
          ))}
        </div>
      </section>
      <section className="flex flex-col gap-3">
        <h3 className="m-0 text-base font-semibold">{t('config.preferences.generation')}</h3>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-4">
          <SettingsField name="canvasImageCount" label={t('config.preferences.canvasImageCount')} help={t('config.preferences.canvasImageCountDescription')}>
            <Input
              type="number"
              min={1}
              max={15}
              step={1}
              data-canvas-image-count
              aria-label={t('config.preferences.canvasImageCount')}
              value={config.canvasImageCount}
              onChange={(e) => update('canvasImageCount', e.target.value)}
              onBlur={(e) => update('canvasImageCount', clampCanvasImageCount(e.target.value))}
            />
          </SettingsField>
          <SettingsField name="audioVoice" label={t('config.preferences.audioVoice')}>
            <OptionSelect name="audio-voice" value={config.audioVoice} options={audioVoiceOptions} label={audioVoiceLabel} onChange={(v) => update('audioVoice', v)} />
          </SettingsField>
          <SettingsField name="audioFormat" label={t('config.preferences.audioFormat')}>
            <OptionSelect name="audio-format" value={config.audioFormat} options={audioFormatOptions} label={audioFormatLabel} onChange={(v) => update('audioFormat', v)} />
          </SettingsField>
          <SettingsField name="audioSpeed" label={t('config.preferences.audioSpeed')}>
            <Input
              type="number"
              min={0.25}
              max={4}
              step={0.05}
              data-audio-speed
              aria-label={t('config.preferences.audioSpeed')}
              value={config.audioSpeed}
              onChange={(e) => update('audioSpeed', e.target.value)}
              onBlur={(e) => update('audioSpeed', normalizeAudioSpeed(e.target.value))}
            />
          </SettingsField>
        </div>
      </section>
      <SettingsField name="audioInstructions" label={t('config.preferences.audioInstructions')}>
        <Input.TextArea
          rows={2}
          data-audio-instructions
          aria-label={t('config.preferences.audioInstructions')}
          placeholder={t('config.preferences.audioInstructionsPlaceholder')}
          value={config.audioInstructions}
          onChange={(e) => update('audioInstructions', e.target.value)}
        />
      </SettingsField>
      <SettingsField name="systemPrompt" label={t('config.preferences.systemPrompt')}>
        <Input.TextArea
          rows={4}
          data-system-prompt
          aria-label={t('config.preferences.systemPrompt')}
          placeholder={t('config.preferences.systemPromptPlaceholder')}
          value={config.systemPrompt}
          onChange={(e) => update('systemPrompt', e.target.value)}
        />
      </SettingsField>
    </div>
  );
}
