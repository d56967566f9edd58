// The suite reaches the source list, the search and the statuses from WebDriver.
import { registerE2EHook } from '../../app/e2eHooks';
import { usePromptSourceStore } from './promptSourceStore';

registerE2EHook('promptSources', {
  store: usePromptSourceStore,
  search: (query: object) => import('./searchPrompts').then((m) => m.searchPrompts(query)),
  statuses: () => import('./promptStatuses').then((m) => m.readPromptSourceStatuses()),
  invalidate: () => Promise.all([import('./invalidatePromptQueries'), import('../../app/queryClient')]).then(([m, q]) => m.invalidatePromptQueries(q.queryClient)),
  fetch: (source: Parameters<typeof import('./fetchPromptSource').fetchPromptSource>[0]) =>
    import('./fetchPromptSource').then((m) => m.fetchPromptSource(source)),
});
