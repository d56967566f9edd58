import type { AiConfig } from '../../ai/types';
import type { CanvasColors } from '../../canvas/palette';

/** Settings forms never store: each change is reported as an `AiConfig` key and its value. */
export type SettingsChange = (key: keyof AiConfig & string, value: string) => void;

export interface SettingsFormProps {
  config: AiConfig;
  onConfigChange: SettingsChange;
  /** The palette set to draw with; the current theme's when absent. */
  theme?: CanvasColors;
  className?: string;
}
