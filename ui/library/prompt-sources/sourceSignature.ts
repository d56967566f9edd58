import type { PromptSource } from './types';

/** A cheap fingerprint of a source's name and addresses, to notice edits since the cache was filled. */
export function sourceSignature(source: Pick<PromptSource, 'name' | 'url' | 'homepage'>): string {
  const text = `${source.name}\n${source.url}\n${source.homepage}`;
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return `${text.length}:${h}`;
}
