import { useTranslation } from 'react-i18next';

import type { AiConfig, ModelRef } from '../../ai/types';
import { ModelPicker } from '../../composer/pickers/ModelPicker';
import { ImageSettingsPanel } from '../../composer/settings/ImageSettingsPanel';

export interface ImageStudioSettingsProps {
  config: AiConfig;
  model: ModelRef;
  updateConfig<K extends keyof AiConfig>(key: K, value: AiConfig[K]): void;
  openConfigDialog(promptContinue?: boolean): void;
}

/** The studio's model and image settings: the application-wide defaults, edited in place. */
export function ImageStudioSettings({ config, model, updateConfig, openConfigDialog }: ImageStudioSettingsProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3" data-testid="image-studio-settings">
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {t('workbench.model')}
        <ModelPicker config={config} value={model} capability="image" fullWidth onChange={(ref) => updateConfig('imageModel', ref)} onMissingConfig={() => openConfigDialog(false)} />
      </label>
      <ImageSettingsPanel config={config} onConfigChange={(key, value) => updateConfig(key as keyof AiConfig, value as never)} showTitle={false} maxCount={10} />
    </div>
  );
}
