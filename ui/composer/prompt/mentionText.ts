// Stored forms of a mention and the text rules around them: node tokens in a configuration
// node's composer text, plain reference labels everywhere else.
import { t } from '../../app/i18n';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { NodeReference } from '../../canvas-model/nodeReferences';

export type ComposerSegment = { type: 'text'; value: string } | { type: 'reference'; nodeId: string };
export type LabelSegment = { type: 'text'; value: string } | { type: 'reference'; label: string };

/** "@[node:<id>]": the id runs up to the first "]". */
export const nodeMentionPattern = /@\[node:([^\]]+)\]/g;

export const nodeMentionToken = (nodeId: string) => `@[node:${nodeId}]`;

/** The caret sentinel and any stray zero-width no-break space never reach the stored text. */
export const stripSentinels = (text: string) => text.replace(/\uFEFF/g, '');

type Piece<R> = { type: 'text'; value: string } | R;

/** Matches become references, the text between them text pieces; empty pieces are not made. */
function splitByPattern<R>(text: string, pattern: RegExp, toReference: (m: RegExpMatchArray) => R): Array<Piece<R>> {
  const out: Array<Piece<R>> = [];
  let last = 0;
  for (const m of text.matchAll(pattern)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ type: 'text', value: text.slice(last, at) });
    out.push(toReference(m));
    last = at + m[0].length;
  }
  if (last < text.length) out.push({ type: 'text', value: text.slice(last) });
  return out;
}

export function parseComposerContent(text: string): ComposerSegment[] {
  return splitByPattern(text, nodeMentionPattern, (m) => ({ type: 'reference' as const, nodeId: m[1] }));
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export function splitByLabels(text: string, labels: readonly string[]): LabelSegment[] {
  const usable = labels.filter((l) => l.length > 0);
  if (usable.length === 0) return text ? [{ type: 'text', value: text }] : [];
  const pattern = new RegExp(usable.map(escapeRegExp).join('|'), 'g');
  return splitByPattern(text, pattern, (m) => ({ type: 'reference' as const, label: m[0] }));
}

/** Label → reference of the active references, and their distinct labels longest first. */
export function activeLabelIndex(references: readonly NodeReference[]): { byLabel: Map<string, NodeReference>; labels: string[] } {
  const byLabel = new Map<string, NodeReference>();
  for (const r of references) if (r.active && r.label && !byLabel.has(r.label)) byLabel.set(r.label, r);
  // Array sort is stable, so equal lengths keep reference order.
  const labels = [...byLabel.keys()].sort((a, b) => b.length - a.length);
  return { byLabel, labels };
}

/** The query after an "@" that ends the text, in the rich editors (no white space needed before it). */
export function richMentionQuery(before: string): string | null {
  const m = /@([^\s@]*)$/.exec(stripSentinels(before));
  return m ? m[1] : null;
}

/** The text area's trigger: the "@" starts the text or follows white space. */
export function textAreaMention(value: string, caret: number): { start: number; query: string } | null {
  const before = value.slice(0, caret);
  const m = /(^|\s)@([^\s@]*)$/.exec(before);
  if (!m) return null;
  return { start: caret - m[2].length - 1, query: m[2] };
}

export function composerInputLabel(input: UpstreamInput, inputs: readonly UpstreamInput[]): string {
  const sameType = inputs.filter((i) => i.type === input.type);
  const at = sameType.findIndex((i) => i.nodeId === input.nodeId);
  return t(`canvas.composer.resources.${input.type}`, { index: at < 0 ? 1 : at + 1 });
}

function offered(haystack: Array<string | undefined>, query: string): boolean {
  return haystack.filter(Boolean).join(' ').toLowerCase().includes(query);
}

export function filterComposerCandidates(inputs: readonly UpstreamInput[], query: string): UpstreamInput[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...inputs];
  return inputs.filter((i) => offered([composerInputLabel(i, inputs), i.title, i.type === 'group' ? undefined : i.text], q));
}

export function filterReferenceCandidates(references: readonly NodeReference[], query: string): NodeReference[] {
  const active = references.filter((r) => r.active);
  const q = query.trim().toLowerCase();
  if (!q) return active;
  return active.filter((r) => offered([r.label, r.title, r.kind, r.text], q));
}
