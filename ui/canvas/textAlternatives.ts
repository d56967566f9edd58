// A text node with several alternatives shows its primary one; `content` is that text as runs and
// references read it. Typing edits the shown text, so both change together.
import type { NodeMetadata } from '../canvas-model/types';

interface TextItem {
  id: string;
  content?: unknown;
  [key: string]: unknown;
}

const textItems = (v: unknown): TextItem[] => (Array.isArray(v) ? (v as TextItem[]).filter((i) => i && typeof i === 'object') : []);

/** The alternative the node shows: the one named primary, else the first. */
export function primaryTextItem(m: NodeMetadata): TextItem | undefined {
  const items = textItems(m.texts);
  return items.find((i) => i.id === m.primaryTextId) ?? items[0];
}

/** The text the node shows. */
export function shownText(m: NodeMetadata): string {
  const primary = primaryTextItem(m);
  const v = primary ? primary.content : m.content;
  return typeof v === 'string' ? v : '';
}

/** The fields that change when the shown text becomes `text`: the primary alternative and `content` alike. */
export function shownTextPatch(m: NodeMetadata, text: string): NodeMetadata {
  const primary = primaryTextItem(m);
  if (!primary) return { content: text };
  const texts = textItems(m.texts).map((i) => (i === primary ? { ...i, content: text } : i));
  return { content: text, texts, primaryTextId: primary.id };
}

/** Metadata after the shown text became `text`. */
export function withShownText(m: NodeMetadata, text: string): NodeMetadata {
  return { ...m, ...shownTextPatch(m, text) };
}
