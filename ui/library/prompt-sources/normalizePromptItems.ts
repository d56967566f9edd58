// Turns the elements of a collection file into prompt items.
import type { PromptItem, PromptSource } from './types';

type Rec = Record<string, unknown>;

export function toText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}

const webScheme = /^https?:$/i;

/** The address with a scheme of its own, or nothing when it is relative or malformed. */
function absolute(address: string, base?: string): URL | null {
  try {
    return new URL(address, base);
  } catch {
    return null;
  }
}

/**
 * Resolved against the collection's address; kept as written when that base is not absolute.
 * Only web addresses survive: a collection may not hand the page a script, file or data address.
 */
export function resolveSourceUrl(address: string, base: string): string {
  if (!address) return '';
  const own = absolute(address);
  if (own) return webScheme.test(own.protocol) ? own.href : '';
  const resolved = absolute(address, base);
  if (!resolved) return address;
  return webScheme.test(resolved.protocol) ? resolved.href : '';
}

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.map((v) => toText(v).trim()).filter((v) => v.length > 0) : [];

function positionId(sourceId: string, index: number): string {
  return `${sourceId}-${String(index + 1).padStart(4, '0')}`;
}

export function normalizePromptItems(elements: readonly unknown[], source: Pick<PromptSource, 'id' | 'url'>): PromptItem[] {
  const seen = new Set<string>();
  const items: PromptItem[] = [];
  elements.forEach((element, index) => {
    const e: Rec = element && typeof element === 'object' && !Array.isArray(element) ? (element as Rec) : {};
    const title = toText(e.title).trim();
    const prompt = toText(e.prompt).trim();
    if (!title || !prompt) return;
    const id = toText(e.id).trim() || positionId(source.id, index);
    if (seen.has(id)) return;
    seen.add(id);
    const resolve = (address: string) => resolveSourceUrl(address, source.url);
    const referenceImageUrls = textList(e.referenceImageUrls).map(resolve).filter((url) => url.length > 0);
    const cover = resolve(toText(e.coverUrl).trim());
    const item: PromptItem = {
      id,
      title,
      prompt,
      description: toText(e.description),
      coverUrl: cover || referenceImageUrls[0] || '',
      referenceImageUrls,
      tags: textList(e.tags),
      preview: toText(e.preview),
      createdAt: toText(e.createdAt),
      updatedAt: toText(e.updatedAt),
      author: toText(e.author),
      sourceUrl: resolve(toText(e.sourceUrl).trim()),
    };
    for (const key of ['imageMode', 'imageModel', 'imageSize'] as const) {
      const value = toText(e[key]).trim();
      if (value) item[key] = value;
    }
    const count = typeof e.imageCount === 'number' ? e.imageCount : typeof e.imageCount === 'string' && e.imageCount.trim() ? Number(e.imageCount) : NaN;
    if (Number.isFinite(count) && count > 0) item.imageCount = count;
    items.push(item);
  });
  return items;
}
