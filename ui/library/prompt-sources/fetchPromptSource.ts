// Reads one collection file and normalises it. Built-ins and plain-http collections use the
// page's fetch as taken at start; a user collection at an https address goes through the host, since the web
// view's cross-origin rules would refuse most hosts from our origin.
import { t } from '../../app/i18n';
import { trustedFetch } from '../../extensions/pluginGuard';
import { errorText } from '../../shell/bridge';
import { shellFetch } from '../../shell/shellFetch';
import { normalizePromptItems } from './normalizePromptItems';
import { readBoundedText } from './readBoundedText';
import { promptCollectionMaxBytes, promptFetchLimitMs, type PromptItem, type PromptSource } from './types';

const runtime = 'config.promptSources.runtime';

function fetcherFor(source: PromptSource, url: string): typeof fetch {
  if (!source.builtIn && /^https:\/\//i.test(url)) return shellFetch as typeof fetch;
  // The fetch taken at start: what a collection holds becomes prompts the page sends on.
  return (input, init) => trustedFetch(input, { ...init, cache: 'no-store' });
}

/** GET and parse within the limit; a silent server must not hold the source's refresh slot. */
async function readJson(source: PromptSource, url: string, limitMs: number): Promise<unknown> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new Error(t(`${runtime}.timedOut`, { seconds: Math.round(limitMs / 1000) })));
      controller.abort();
    }, limitMs);
  });
  const work = (async () => {
    const response = await fetcherFor(source, url)(url, { method: 'GET', signal: controller.signal });
    if (!response.ok) throw new Error(t(`${runtime}.requestFailed`, { status: response.status }));
    const tooLarge = () => t(`${runtime}.tooLarge`, { megabytes: promptCollectionMaxBytes / 1024 / 1024 });
    return JSON.parse(await readBoundedText(response, promptCollectionMaxBytes, tooLarge)) as unknown;
  })();
  work.catch(() => undefined);
  try {
    return await Promise.race([work, limit]);
  } finally {
    clearTimeout(timer);
  }
}

export async function fetchPromptSource(source: PromptSource, limitMs = promptFetchLimitMs): Promise<PromptItem[]> {
  const url = source.url.trim();
  if (!url) throw new Error(t(`${runtime}.urlRequired`));
  let root: unknown;
  try {
    root = await readJson(source, url, limitMs);
  } catch (error) {
    throw new Error(t(`${runtime}.fetchFailed`, { name: source.name, error: errorText(error) }));
  }
  if (!Array.isArray(root)) throw new Error(t(`${runtime}.invalidRoot`, { name: source.name }));
  const items = normalizePromptItems(root, source);
  if (source.builtIn && items.length === 0) throw new Error(t(`${runtime}.noPrompts`, { name: source.name }));
  return items;
}
