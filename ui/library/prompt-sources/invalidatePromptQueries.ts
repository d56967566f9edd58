import type { QueryClient } from '@tanstack/react-query';

export const promptQueryRoots = [['prompts'], ['side-panel-prompts'], ['prompt-source-statuses']] as const;

export async function invalidatePromptQueries(client: QueryClient): Promise<void> {
  await Promise.all(promptQueryRoots.map((queryKey) => client.invalidateQueries({ queryKey: [...queryKey] })));
}
