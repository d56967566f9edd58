// What the model pickers show besides the models: provider marks and the empty row.
import { listModelRefs } from '../../ai/modelRouting';
import type { AiConfig, ModelCapability, ModelRef } from '../../ai/types';
import { t } from '../../app/i18n';

const providerMarks: ReadonlyArray<[readonly string[], string]> = [
  [['claude', 'anthropic'], '/icons/claude.svg'],
  [['gemini', 'google'], '/icons/gemini.svg'],
  [['gpt', 'openai'], '/icons/openai.svg'],
  [['grok'], '/icons/grok.svg'],
  [['deepseek'], '/icons/deepseek.svg'],
  [['glm'], '/icons/glm.svg'],
];

/** The provider mark of a model name, first match; none gives the generic model icon. */
export function providerIconPath(name: string): string | undefined {
  const lower = name.toLowerCase();
  return providerMarks.find(([words]) => words.some((w) => lower.includes(w)))?.[1];
}

export function emptyModelPickerText(config: AiConfig, capability: ModelCapability): string {
  if (config.models.length > 0) return t('settingsPanels.model.assign', { capability: t(`settingsPanels.model.capabilities.${capability}`) });
  return t('settingsPanels.model.addFirst');
}

/** The unique, non-empty references of a capability, in channel and model order. */
export function modelPickerOptions(config: AiConfig, capability: ModelCapability): ModelRef[] {
  return [...new Set(listModelRefs(config, capability).filter((r) => r.trim() !== ''))];
}
