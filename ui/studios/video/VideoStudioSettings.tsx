import { useTranslation } from 'react-i18next';

import { videoProfileOf } from '../../ai/modelRouting';
import type { AiConfig, ModelRef } from '../../ai/types';
import { VideoModelPicker } from '../../composer/pickers/VideoModelPicker';
import { VideoSettingsPanel } from '../../composer/settings/VideoSettingsPanel';

export interface VideoStudioSettingsProps {
  config: AiConfig;
  model: ModelRef;
  updateConfig<K extends keyof AiConfig>(key: K, value: AiConfig[K]): void;
  openConfigDialog(promptContinue?: boolean): void;
}

/** The studio's model and video settings: the application-wide defaults, edited in place. */
export function VideoStudioSettings({ config, model, updateConfig, openConfigDialog }: VideoStudioSettingsProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3" data-testid="video-studio-settings">
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {t('workbench.model')}
        <VideoModelPicker
          compact
          config={config}
          value={model}
          onChange={(ref) => {
            updateConfig('videoModel', ref);
            // Quantized channels take only ten-second clips.
            if (videoProfileOf(config, ref) === 'quantized') updateConfig('videoSeconds', '10');
          }}
          onMissingConfig={() => openConfigDialog(false)}
        />
      </label>
      <VideoSettingsPanel config={config} onConfigChange={(key, value) => updateConfig(key as keyof AiConfig, value as never)} showTitle={false} />
    </div>
  );
}
