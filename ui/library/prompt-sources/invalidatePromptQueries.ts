import type { InfiniteData, QueryClient } from '@tanstack/react-query';

export const promptQueryRoots = [['prompts'], ['side-panel-prompts'], ['prompt-source-statuses']] as const;

const firstPageOnly = (data: InfiniteData<unknown> | undefined) =>
  data && Array.isArray(data.pages) && data.pages.length > 1 ? { pages: data.pages.slice(0, 1), pageParams: data.pageParams.slice(0, 1) } : data;

/**
 * Invalidating an endless list refetches every page it has loaded, hundreds after a long
 * scroll; the library's lists start again at their first page instead.
 */
export async function invalidatePromptQueries(client: QueryClient): Promise<void> {
  client.setQueriesData<InfiniteData<unknown>>({ queryKey: ['prompts'] }, firstPageOnly);
  await Promise.all(promptQueryRoots.map((queryKey) => client.invalidateQueries({ queryKey: [...queryKey] })));
}
