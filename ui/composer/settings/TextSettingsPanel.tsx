// Reasoning effort of text runs.
import { useTranslation } from 'react-i18next';

import { reasoningEffortLabel, reasoningEffortOptions } from '../../ai/generationSettings';
import { FormTitle, OptionGrid, SectionTitle } from './controls';
import type { SettingsFormProps } from './formTypes';
import { SettingsPanelTheme, useSettingsColors } from './theme';

export function TextSettingsPanel({ config, onConfigChange, theme, className }: SettingsFormProps) {
  const { t } = useTranslation();
  const { colors: current } = useSettingsColors();
  const colors = theme ?? current;
  return (
    <SettingsPanelTheme>
      <div className={className} data-settings-form="text">
        <FormTitle colors={colors}>{t('settingsPanels.text.title')}</FormTitle>
        <SectionTitle colors={colors}>{t('settingsPanels.text.reasoning')}</SectionTitle>
        <OptionGrid
          name="reasoning"
          colors={colors}
          columns={5}
          selected={config.reasoningEffort}
          options={reasoningEffortOptions.map((v) => ({ value: v, label: reasoningEffortLabel(v) }))}
          onPick={(v) => onConfigChange('reasoningEffort', v)}
        />
      </div>
    </SettingsPanelTheme>
  );
}
