// The count and speed fields keep raw text while typed and are normalised when left. Closing the
// dialog or leaving the page does not always blur them, so the frames settle them too.
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { settledPreferenceFields } from './settingsRules';

export function settlePreferenceFields(store: Pick<typeof useAiConfigStore, 'getState'> = useAiConfigStore): void {
  const { config, updateConfig } = store.getState();
  const settled = settledPreferenceFields(config);
  if (settled.canvasImageCount !== config.canvasImageCount) updateConfig('canvasImageCount', settled.canvasImageCount);
  if (settled.audioSpeed !== config.audioSpeed) updateConfig('audioSpeed', settled.audioSpeed);
}
