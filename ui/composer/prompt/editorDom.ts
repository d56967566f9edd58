// DOM work of the two rich editors: serialising, caret text, inserting and removing chips.
// Line breaks are "\n" characters in text nodes under white-space: pre-wrap; a trailing U+FEFF
// text node keeps a final empty line visible and is stripped from the stored text.
import { nodeMentionToken, stripSentinels } from './mentionText';

export const nodeChipAttribute = 'data-reference-node-id';
export const labelChipAttribute = 'data-ref-label';
export type ChipAttribute = typeof nodeChipAttribute | typeof labelChipAttribute;

export const sentinel = '\uFEFF';

/** Engines leave a placeholder <br> at the end of an emptied editor; it is no line of the user's. */
function trailingPlaceholder(root: Node): Node | null {
  let node = root.lastChild;
  while (node && node.nodeType === Node.TEXT_NODE && stripSentinels((node as Text).data) === '') node = node.previousSibling;
  return node && node.nodeType === Node.ELEMENT_NODE && (node as Element).tagName === 'BR' ? node : null;
}

function serializeChildren(el: Node, chip: (el: Element) => string | null, skip: Node | null = null): string {
  let out = '';
  for (const child of Array.from(el.childNodes)) {
    if (child === skip) continue;
    if (child.nodeType === Node.TEXT_NODE) out += (child as Text).data;
    else if (child.nodeType === Node.ELEMENT_NODE) {
      const element = child as Element;
      const chipText = chip(element);
      if (chipText !== null) out += chipText;
      else if (element.tagName === 'BR') out += '\n';
      else out += serializeChildren(element, chip);
    }
  }
  return out;
}

export function serializeComposer(editor: HTMLElement): string {
  return stripSentinels(
    serializeChildren(
      editor,
      (el) => (el.hasAttribute(nodeChipAttribute) ? nodeMentionToken(el.getAttribute(nodeChipAttribute) ?? '') : null),
      trailingPlaceholder(editor),
    ),
  );
}

export function serializePromptInput(editor: HTMLElement): string {
  return stripSentinels(
    serializeChildren(editor, (el) => (el.hasAttribute(labelChipAttribute) ? (el.getAttribute(labelChipAttribute) ?? '') : null), trailingPlaceholder(editor)),
  );
}

/** The collapsed caret when it sits inside `root`. */
function caretIn(root: HTMLElement): Range | null {
  const sel = root.ownerDocument.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  if (!range.collapsed || !root.contains(range.startContainer)) return null;
  return range;
}

/** Text from the start of the editable root holding the caret up to the caret; chips count. */
export function textBeforeCaret(root?: HTMLElement): string {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0) return '';
  const range = sel.getRangeAt(0);
  const container = range.startContainer;
  const start = container.nodeType === Node.ELEMENT_NODE ? (container as Element) : container.parentElement;
  const editable = root ?? (start?.closest('[contenteditable="true"]') as HTMLElement | null);
  if (!editable || !editable.contains(container)) return '';
  const before = document.createRange();
  before.selectNodeContents(editable);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString();
}

function placeCaret(node: Node, offset: number): void {
  const sel = node.ownerDocument?.getSelection();
  if (!sel) return;
  const range = node.ownerDocument!.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

/** Deletes the "@query" just before the caret, within the caret's text node. */
export function deleteMentionQuery(root: HTMLElement, query: string): void {
  const range = caretIn(root);
  if (!range) return;
  const before = stripSentinels(textBeforeCaret(root));
  if (!before.endsWith(`@${query}`)) return;
  const node = range.startContainer;
  if (node.nodeType !== Node.TEXT_NODE) return;
  const text = node as Text;
  // The caret may sit past a zero-width sentinel: walk back over the "@" and the query only,
  // counting no sentinel, so that they and not the sentinel go.
  let from = range.startOffset;
  for (let left = query.length + 1; left > 0 && from > 0; from -= 1) if (text.data[from - 1] !== sentinel) left -= 1;
  text.deleteData(from, range.startOffset - from);
  placeCaret(text, from);
}

/** Puts nodes at the caret (or at the end without one) and the caret after the last of them. */
export function insertAtCaret(root: HTMLElement, nodes: Node[]): void {
  if (nodes.length === 0) return;
  const range = caretIn(root);
  if (range) {
    range.deleteContents();
    const fragment = root.ownerDocument.createDocumentFragment();
    for (const n of nodes) fragment.appendChild(n);
    range.insertNode(fragment);
  } else {
    for (const n of nodes) root.appendChild(n);
  }
  const last = nodes[nodes.length - 1];
  if (last.nodeType === Node.TEXT_NODE) placeCaret(last, (last as Text).length);
  else placeCaret(root, Array.from(root.childNodes).indexOf(last as ChildNode) + 1);
}

/** Inserts plain text at the caret, growing the caret's text node when there is one. */
export function insertTextAtCaret(root: HTMLElement, text: string): void {
  const range = caretIn(root) ?? selectionIn(root);
  if (range && !range.collapsed) range.deleteContents();
  let node: Text;
  let offset = 0;
  if (range && range.startContainer.nodeType === Node.TEXT_NODE) {
    node = range.startContainer as Text;
    offset = range.startOffset;
    node.insertData(offset, text);
  } else {
    node = root.ownerDocument.createTextNode(text);
    insertAtCaret(root, [node]);
  }
  const caret = offset + text.length;
  // A caret right after the last "\n" of its text node is drawn at the end of the line above
  // (WebKit), and the empty last line has no height; a sentinel after it holds both.
  if (text.endsWith('\n') && caret === node.length) node.insertData(caret, sentinel);
  placeCaret(node, caret);
}

function selectionIn(root: HTMLElement): Range | null {
  const sel = root.ownerDocument.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  return root.contains(range.startContainer) && root.contains(range.endContainer) ? range : null;
}

/** A text ending in "\n" needs a character after it, or the empty last line has no height. */
export function keepTrailingLineVisible(root: HTMLElement): void {
  const last = root.lastChild;
  if (last?.nodeType === Node.TEXT_NODE && (last as Text).data === sentinel) return;
  if ((root.textContent ?? '').endsWith('\n')) root.appendChild(root.ownerDocument.createTextNode(sentinel));
}

const isBlank = (n: Node) => n.nodeType === Node.TEXT_NODE && stripSentinels((n as Text).data).trim() === '';

/** Backspace/Delete beside a chip removes the whole chip; true when one was removed. */
export function removeAdjacentChip(root: HTMLElement, key: 'Backspace' | 'Delete', chipAttribute: ChipAttribute): boolean {
  const range = caretIn(root);
  if (!range) return false;
  const back = key === 'Backspace';
  const container = range.startContainer;
  let probe: Node | null;
  if (container.nodeType === Node.TEXT_NODE) {
    const text = container as Text;
    if (back ? range.startOffset !== 0 : range.startOffset !== text.length) return false;
    probe = back ? text.previousSibling : text.nextSibling;
  } else {
    const kids = container.childNodes;
    probe = back ? (kids[range.startOffset - 1] ?? null) : (kids[range.startOffset] ?? null);
  }
  while (probe && isBlank(probe)) probe = back ? probe.previousSibling : probe.nextSibling;
  if (!probe || probe.nodeType !== Node.ELEMENT_NODE || !(probe as Element).hasAttribute(chipAttribute)) return false;
  const empty = root.ownerDocument.createTextNode('');
  probe.parentNode!.replaceChild(empty, probe);
  placeCaret(empty, 0);
  return true;
}

/** The collapsed caret's rectangle, else the editor's. */
export function caretRect(root: HTMLElement): DOMRect | null {
  const range = caretIn(root);
  const rect = range && typeof range.getBoundingClientRect === 'function' ? range.getBoundingClientRect() : null;
  if (rect && (rect.width > 0 || rect.height > 0 || rect.left > 0 || rect.top > 0)) return rect;
  return typeof root.getBoundingClientRect === 'function' ? root.getBoundingClientRect() : null;
}

/** Replaces the editor's content; a stored "\n" shows as a line break under pre-wrap. */
export function replaceContent(root: HTMLElement, nodes: Node[]): void {
  root.replaceChildren(...nodes);
  keepTrailingLineVisible(root);
}
