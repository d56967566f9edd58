// The prompt panel's settings row: the model picker and the settings button of the panel's mode,
// over the node's own settings.
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { audioSettingToMetadata, imageSettingToMetadata, modelChangePatch, videoSettingToMetadata } from '../../ai/settingsPatches';
import { resolvePromptPanelSettings } from '../config-node/deriveConfigBody';
import { ModelPicker } from '../pickers/ModelPicker';
import { VideoModelPicker } from '../pickers/VideoModelPicker';
import { AudioSettingsButton, ImageSettingsButton, TextSettingsButton, VideoSettingsButton } from '../settings/settingsButtons';
import { useCurrentConfig } from '../settings/useCurrentConfig';
import type { PromptPanelSettingsContext } from './PromptPanel';

const openSettings = () => useAiConfigStore.getState().openConfigDialog(true);

export function PanelSettings({ node, mode, onConfigChange, onImageSettingsOpenChange }: PromptPanelSettingsContext) {
  const config = useCurrentConfig();
  const settings = resolvePromptPanelSettings(config, node, mode);
  const changeModel = (ref: string) => onConfigChange(modelChangePatch(ref, config));
  const count = Math.max(1, Number(node.metadata.textCount) || 1);
  return (
    <div data-panel-settings className="flex min-w-0 items-center gap-2">
      {mode === 'video' ? (
        <VideoModelPicker compact config={config} value={settings.model} onChange={changeModel} onMissingConfig={openSettings} />
      ) : (
        <div className="min-w-0" style={{ width: 200 }}>
          <ModelPicker config={config} value={settings.model} capability={mode} fullWidth className="canvas-compact-control" onChange={changeModel} onMissingConfig={openSettings} />
        </div>
      )}
      {mode === 'image' && <ImageSettingsButton config={settings} onConfigChange={(k, v) => onConfigChange(imageSettingToMetadata(k, v))} onOpenChange={onImageSettingsOpenChange} />}
      {mode === 'video' && <VideoSettingsButton config={settings} onConfigChange={(k, v) => onConfigChange(videoSettingToMetadata(k, v))} />}
      {mode === 'audio' && <AudioSettingsButton config={settings} onConfigChange={(k, v) => onConfigChange(audioSettingToMetadata(k, v))} />}
      {mode === 'text' && (
        <TextSettingsButton config={settings} count={count} onConfigChange={(_k, v) => onConfigChange({ reasoningEffort: v })} onCountChange={(c) => onConfigChange({ textCount: c })} />
      )}
    </div>
  );
}
