// Drives an editable element the way an engine does: the caret, typed text, and the events.
export function caretAt(node: Node, offset: number): void {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  const sel = document.getSelection()!;
  sel.removeAllRanges();
  sel.addRange(range);
}

export function caretAtEnd(root: HTMLElement): void {
  const last = root.lastChild;
  if (last && last.nodeType === Node.TEXT_NODE) caretAt(last, (last as Text).length);
  else caretAt(root, root.childNodes.length);
}

/** Types text at the caret as the engine's default action would, then fires input. */
export function type(root: HTMLElement, text: string): void {
  for (const ch of text) {
    const sel = document.getSelection()!;
    const range = sel.getRangeAt(0);
    if (range.startContainer.nodeType === Node.TEXT_NODE) {
      const t = range.startContainer as Text;
      const at = range.startOffset;
      t.insertData(at, ch);
      caretAt(t, at + 1);
    } else {
      const t = document.createTextNode(ch);
      range.insertNode(t);
      caretAt(t, 1);
    }
    root.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: ch }));
  }
}

export function key(root: HTMLElement, init: KeyboardEventInit & { keyCode?: number }): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  if (init.keyCode !== undefined) Object.defineProperty(event, 'keyCode', { value: init.keyCode });
  root.dispatchEvent(event);
  return event;
}

export function beforeInput(root: HTMLElement, inputType: string): InputEvent {
  const event = new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType });
  root.dispatchEvent(event);
  return event;
}

export function paste(root: HTMLElement, data: Record<string, string>): Event {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type: string) => data[type] ?? '' } });
  root.dispatchEvent(event);
  return event;
}

/** Runs what the editor put off to the next frame. */
export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
