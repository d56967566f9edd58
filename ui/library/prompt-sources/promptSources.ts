// The list of sources: the shipped collections and the normalising of any stored record.
import { docsUrl } from '../../app/deployment';
import { randomId } from '../../canvas-model/ids';
import type { PromptSource } from './types';

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function normalizePromptSource(value: unknown): PromptSource {
  const record = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const id = text(record.id);
  return {
    id: id || randomId(),
    name: text(record.name),
    url: text(record.url),
    homepage: text(record.homepage),
    enabled: typeof record.enabled === 'boolean' ? record.enabled : true,
    builtIn: typeof record.builtIn === 'boolean' ? record.builtIn : false,
  };
}

const builtIn = (id: string, name: string): PromptSource => ({
  id,
  name,
  url: `/prompt-sources/${id}.json`,
  homepage: `${docsUrl}/prompt-sources/${id}`,
  enabled: true,
  builtIn: true,
});

export const builtInPromptSources: readonly PromptSource[] = [
  builtIn('banana-prompt-quicker', 'Banana Prompt Quicker'),
  builtIn('community-gpt-image2-prompts', 'Community GPT Image 2'),
  builtIn('showcase-gpt-image-2', 'Showcase GPT Image 2'),
  builtIn('awesome-gpt-image', 'Awesome GPT Image'),
  builtIn('awesome-gpt4o-image-prompts', 'Awesome GPT-4o'),
  builtIn('studio-gpt-image-2', 'Studio GPT Image 2'),
  builtIn('studio-nano-banana-pro', 'Studio Nano Banana Pro'),
];

const builtInIds = new Set(builtInPromptSources.map((s) => s.id));
export const isBuiltInSourceId = (id: string) => builtInIds.has(id);
