// Plain rules of the prompt panel: its mode, starting text, placeholder, submit text and the
// metadata patches of its settings, plus the key predicates shared by the three editors.
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';

export type PromptMode = 'image' | 'video' | 'audio' | 'text';

interface KeyLike {
  key?: string;
  keyCode?: number;
  which?: number;
  isComposing?: boolean;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  nativeEvent?: { isComposing?: boolean; keyCode?: number; which?: number };
}

/** Input methods report their keys as 229 while a composition is open (IBus and Fcitx included). */
export function isImeComposing(event: KeyLike): boolean {
  const native = event.nativeEvent;
  return Boolean(
    event.isComposing ||
      native?.isComposing ||
      event.keyCode === 229 ||
      event.which === 229 ||
      native?.keyCode === 229 ||
      native?.which === 229,
  );
}

export function isSubmitEnter(event: KeyLike): boolean {
  return event.key === 'Enter' && !event.shiftKey && !event.ctrlKey && !event.metaKey && !isImeComposing(event);
}

export function defaultModeForNodeType(type: string): PromptMode {
  if (type === 'text' || type === 'video' || type === 'audio') return type;
  return 'image';
}

const filled = (v: unknown) => typeof v === 'string' && v.length > 0;
const hasFilledEntry = (list: unknown) =>
  Array.isArray(list) && list.some((e) => e && typeof e === 'object' && filled((e as { content?: unknown }).content));

export function initialPromptText(node: CanvasNode): string {
  const m = node.metadata;
  if ('composerContent' in m && m.composerContent !== undefined) return typeof m.composerContent === 'string' ? m.composerContent : '';
  if (filled(m.content) || hasFilledEntry(m.images) || hasFilledEntry(m.texts)) return '';
  return typeof m.prompt === 'string' ? m.prompt : '';
}

export function nodeHasContent(node: CanvasNode): boolean {
  const content = node.metadata.content;
  if (node.type === 'text') return typeof content === 'string' && content.trim().length > 0;
  if (node.type === 'image') return filled(content);
  return false;
}

export const nodeHasContext = (node: CanvasNode, connectedCount: number) => nodeHasContent(node) || connectedCount > 0;

/** The text a submit sends, or null when nothing may be sent. */
export function submitText(text: string, hasContext: boolean, continueText: string): string | null {
  const trimmed = text.trim();
  if (trimmed) return trimmed;
  return hasContext && continueText ? continueText : null;
}

export const placeholderKey = (mode: PromptMode, hasContext: boolean) =>
  hasContext ? 'canvas.promptPanel.followUp' : `canvas.promptPanel.${mode}`;

/** Where a panel text edit is stored: beside the content once the node has some. */
export function promptChangeTarget(node: CanvasNode): 'composerContent' | 'prompt' {
  return nodeHasContent(node) ? 'composerContent' : 'prompt';
}

/** A patch that holds only the panel's text (`composerContent`), as typing sends it. */
export const isTypedTextPatch = (patch: NodeMetadata): boolean => {
  const keys = Object.keys(patch);
  return keys.length === 1 && keys[0] === 'composerContent' && typeof patch.composerContent === 'string';
};
