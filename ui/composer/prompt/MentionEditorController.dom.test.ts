import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import { canvasPalette } from '../../canvas/palette';
import { composerContentNodes, createLabelChip, createNodeMentionChip, labelContentNodes } from './chips';
import { labelChipAttribute, nodeChipAttribute, serializeComposer, serializePromptInput } from './editorDom';
import { MentionEditorController } from './MentionEditorController';
import { activeLabelIndex, filterComposerCandidates, filterReferenceCandidates } from './mentionText';
import { beforeInput, caretAt, caretAtEnd, key, nextFrame, paste, type } from './testEditor';

const colors = canvasPalette.light;
const inputs: UpstreamInput[] = [
  { nodeId: 'img-1', type: 'image', title: 'Sunset', image: { id: 'img-1', name: 'a.png', type: 'image/png', dataUrl: 'data:image/png;base64,AA' } },
  { nodeId: 'txt-1', type: 'text', title: '<img src=x onerror=alert(1)>', text: 'Noir' },
];
const refs: NodeReference[] = [
  { id: 'a', nodeId: 'a', kind: 'image', label: 'Image 1', title: 'Sunset', active: true },
  { id: 'b', nodeId: 'b', kind: 'text', label: 'Text 1', title: 'Brief', text: '<b>bold</b>', active: true },
];

let root: HTMLDivElement;
beforeEach(() => {
  root = document.createElement('div');
  root.contentEditable = 'true';
  root.tabIndex = 0;
  document.body.appendChild(root);
});
afterEach(() => root.remove());

function composer(list: UpstreamInput[] = inputs) {
  const onChange = vi.fn<(text: string) => void>();
  const c = new MentionEditorController<UpstreamInput>(root, {
    chipAttribute: nodeChipAttribute,
    serialize: serializeComposer,
    candidates: () => list,
    filter: filterComposerCandidates,
    createChip: (i) => createNodeMentionChip(i, list, colors),
    onChange,
  });
  root.focus();
  caretAtEnd(root);
  return { c, onChange, last: () => onChange.mock.calls.at(-1)?.[0] };
}

function panel(list: NodeReference[] = refs) {
  const onChange = vi.fn<(text: string) => void>();
  const onSubmit = vi.fn();
  const c = new MentionEditorController<NodeReference>(root, {
    chipAttribute: labelChipAttribute,
    serialize: serializePromptInput,
    candidates: () => list.filter((r) => r.active),
    filter: filterReferenceCandidates,
    createChip: (r) => createLabelChip(r, colors),
    onChange,
    onSubmit,
    trackCaretRect: true,
  });
  root.focus();
  caretAtEnd(root);
  return { c, onChange, onSubmit, last: () => onChange.mock.calls.at(-1)?.[0] };
}

describe('composer text round trip', () => {
  it.each([
    'match @[node:img-1] \nin the style of @[node:txt-1] ',
    'two\n\nbreaks\n',
    '@[node:img-1]@[node:img-1]',
    'literal [node:x] @ and @[node:] stay',
    '',
  ])('%j', (text) => {
    root.replaceChildren(...composerContentNodes(text, inputs, colors));
    expect(serializeComposer(root)).toBe(text);
  });

  it('drops tokens of nodes that are not inputs and strips U+FEFF', () => {
    root.replaceChildren(...composerContentNodes('a @[node:gone] b\uFEFF', inputs, colors));
    expect(serializeComposer(root)).toBe('a  b');
  });

  it('reads line-break elements, nested elements and chips without looking inside them', () => {
    const chip = createNodeMentionChip(inputs[1], inputs, colors);
    chip.textContent = 'ignored';
    const div = document.createElement('div');
    div.append('x', document.createElement('br'), 'y');
    root.append('a', chip, div, '\uFEFF');
    expect(serializeComposer(root)).toBe('a@[node:txt-1]x\ny');
  });

  it.each([
    ['an emptied editor', ['<br>'], ''],
    ['text then the placeholder', ['a', '<br>', '\uFEFF'], 'a'],
    ['a line break inside the text', ['a', '<br>', 'b'], 'a\nb'],
  ])('ignores only a trailing placeholder <br>: %s', (_, parts, text) => {
    root.replaceChildren(...parts.map((p) => (p === '<br>' ? document.createElement('br') : document.createTextNode(p))));
    expect(serializeComposer(root)).toBe(text);
    expect(serializePromptInput(root)).toBe(text);
  });

  it('counts a hand-typed token as a mention', () => {
    root.replaceChildren(...composerContentNodes('see @[node:txt-1]', inputs, colors));
    expect(root.querySelector(`[${nodeChipAttribute}="txt-1"]`)).not.toBeNull();
  });

  it('builds chips from text and attributes only', () => {
    const chip = createNodeMentionChip({ nodeId: 'z', type: 'group', title: '<img src=x onerror=alert(1)>', children: [] }, inputs, colors);
    expect(chip.querySelector('img')).toBeNull();
    expect(chip.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(chip.getAttribute('contenteditable')).toBe('false');
    const label = createLabelChip(refs[1], colors);
    expect(label.querySelector('b')).toBeNull();
    expect(label.textContent).toBe('<b>bold</b>');
  });

  it('round trips label text through the panel input', () => {
    const index = activeLabelIndex(refs);
    const text = 'Image 1 like Text 1\nmore';
    root.replaceChildren(...labelContentNodes(text, index, colors));
    expect(root.querySelectorAll(`[${labelChipAttribute}]`)).toHaveLength(2);
    expect(serializePromptInput(root)).toBe(text);
  });
});

describe('typing in the composer', () => {
  it('stores Enter as "\\n" with a sentinel that keeps the empty last line', () => {
    const { last } = composer();
    type(root, 'ab');
    const event = beforeInput(root, 'insertParagraph');
    expect(event.defaultPrevented).toBe(true);
    expect(last()).toBe('ab\n');
    expect(root.textContent).toBe('ab\n\uFEFF');
    type(root, 'c');
    expect(last()).toBe('ab\nc');
    beforeInput(root, 'insertLineBreak');
    expect(last()).toBe('ab\nc\n');
  });

  it('holds the caret on the new line, before the sentinel, so typing follows the break', () => {
    const { last } = composer();
    type(root, 'a@');
    key(root, { key: 'Enter' });
    beforeInput(root, 'insertParagraph');
    const sel = document.getSelection()!;
    const text = sel.anchorNode as Text;
    expect(text.data.slice(sel.anchorOffset)).toBe('\uFEFF');
    type(root, 'b');
    expect(last()).toBe('a@[node:img-1] \nb');
  });

  it.each([
    ['"@"', 'of @', 'of @[node:txt-1] '],
    ['"@" and a query', 'of @No', 'of @[node:txt-1] '],
  ])('a pick replaces %s when the caret sits past the line sentinel, not the sentinel', (_what, typed, want) => {
    const { c, last } = composer();
    const text = document.createTextNode(`${typed}\uFEFF`);
    root.append(text);
    // The engine may leave the caret on either side of the zero-width sentinel.
    caretAt(text, text.length);
    c.evaluateTrigger();
    expect(c.menuState.open).toBe(true);
    if (c.menuState.rows.length > 1) key(root, { key: 'ArrowDown' });
    key(root, { key: 'Enter' });
    expect(last()).toBe(want);
  });

  it('pastes plain text only', () => {
    const { last } = composer();
    type(root, 'x');
    const event = paste(root, { 'text/plain': 'one\r\ntwo', 'text/html': '<img src=x onerror=alert(1)>' });
    expect(event.defaultPrevented).toBe(true);
    expect(root.querySelector('img')).toBeNull();
    expect(last()).toBe('xone\ntwo');
  });

  it('refuses formatting commands', () => {
    composer();
    expect(beforeInput(root, 'formatBold').defaultPrevented).toBe(true);
  });

  it('opens the menu after a letter and picks with Enter', () => {
    const { c, last } = composer();
    type(root, 'match a@');
    expect(c.menuState.open).toBe(true);
    expect(c.menuState.rows.map((r) => r.nodeId)).toEqual(['img-1', 'txt-1']);
    const enter = key(root, { key: 'Enter' });
    expect(enter.defaultPrevented).toBe(true);
    expect(last()).toBe('match a@[node:img-1] ');
    expect(c.menuState.open).toBe(false);
    type(root, 'then @No');
    expect(c.menuState.rows.map((r) => r.nodeId)).toEqual(['txt-1']);
    key(root, { key: 'Enter' });
    expect(last()).toBe('match a@[node:img-1] then @[node:txt-1] ');
  });

  it('wraps the active row and closes on Escape', () => {
    const { c } = composer();
    type(root, '@');
    key(root, { key: 'ArrowUp' });
    expect(c.menuState.active).toBe(1);
    key(root, { key: 'ArrowDown' });
    expect(c.menuState.active).toBe(0);
    expect(key(root, { key: 'Escape' }).defaultPrevented).toBe(true);
    expect(c.menuState.open).toBe(false);
  });

  it('opens nothing without inputs', () => {
    const { c } = composer([]);
    type(root, '@');
    expect(c.menuState.open).toBe(false);
  });

  it.each([
    ['isComposing', { key: 'Enter', isComposing: true }],
    ['key code 229', { key: 'Enter', keyCode: 229 }],
  ])('ignores menu keys during a composition (%s)', (_, init) => {
    const { c, last } = composer();
    type(root, '@');
    const event = key(root, init);
    expect(event.defaultPrevented).toBe(false);
    expect(c.menuState.open).toBe(true);
    expect(last()).toBe('@');
  });

  it('sends once when a composition ends, not during it', () => {
    const { onChange, last } = composer();
    root.dispatchEvent(new CompositionEvent('compositionstart'));
    type(root, '你好');
    expect(onChange).not.toHaveBeenCalled();
    root.dispatchEvent(new CompositionEvent('compositionend', { data: '你好' }));
    expect(last()).toBe('你好');
  });

  it('removes the space, then the whole chip, on two Backspaces', async () => {
    const { last } = composer();
    type(root, 'a@');
    key(root, { key: 'Enter' });
    expect(last()).toBe('a@[node:img-1] ');
    // First Backspace: the caret sits after the space, so the engine deletes the space.
    const first = key(root, { key: 'Backspace' });
    expect(first.defaultPrevented).toBe(false);
    const space = document.getSelection()!.anchorNode as Text;
    expect(space.data).toBe(' ');
    space.deleteData(0, 1);
    root.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
    expect(last()).toBe('a@[node:img-1]');
    caretAt(space, 0);
    const second = key(root, { key: 'Backspace' });
    expect(second.defaultPrevented).toBe(true);
    await nextFrame();
    expect(last()).toBe('a');
    expect(root.querySelector(`[${nodeChipAttribute}]`)).toBeNull();
  });

  it('stops every key from reaching the canvas', () => {
    composer();
    const outer = vi.fn();
    document.body.addEventListener('keydown', outer);
    key(root, { key: 'Delete' });
    document.body.removeEventListener('keydown', outer);
    expect(outer).not.toHaveBeenCalled();
  });

  it('closes the menu 120 ms after blur', () => {
    vi.useFakeTimers();
    try {
      const { c } = composer();
      type(root, '@');
      root.blur();
      vi.advanceTimersByTime(100);
      expect(c.menuState.open).toBe(true);
      vi.advanceTimersByTime(30);
      expect(c.menuState.open).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the menu and its row when only the window loses the system focus', () => {
    vi.useFakeTimers();
    try {
      const { c, last } = composer();
      type(root, 'of @');
      key(root, { key: 'ArrowDown' });
      // Another window taking the display's focus blurs the editor, which stays the page's focus.
      root.dispatchEvent(new FocusEvent('blur'));
      vi.advanceTimersByTime(200);
      expect(document.activeElement).toBe(root);
      expect(c.menuState).toMatchObject({ open: true, active: 1 });
      key(root, { key: 'Enter' });
      expect(last()).toBe('of @[node:txt-1] ');
    } finally {
      vi.useRealTimers();
    }
  });

  it('picks at most once while open', () => {
    const { c, onChange } = composer();
    type(root, '@');
    onChange.mockClear();
    c.pick(0);
    c.pick(1);
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe('typing in the panel input', () => {
  it('submits on Enter and breaks the line on Shift+Enter', () => {
    const { onSubmit, last } = panel();
    type(root, 'hi');
    const enter = key(root, { key: 'Enter' });
    expect(enter.defaultPrevented).toBe(true);
    expect(onSubmit).toHaveBeenCalledTimes(1);
    key(root, { key: 'Enter', shiftKey: true });
    beforeInput(root, 'insertLineBreak');
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(last()).toBe('hi\n');
  });

  it.each([
    ['isComposing', { key: 'Enter', isComposing: true }],
    ['key code 229', { key: 'Enter', keyCode: 229 }],
  ])('neither submits nor picks during a composition (%s)', (_, init) => {
    const { c, onSubmit, last } = panel();
    type(root, 'a@');
    key(root, init);
    expect(onSubmit).not.toHaveBeenCalled();
    expect(c.menuState.open).toBe(true);
    expect(last()).toBe('a@');
  });

  it('opens after a letter, inserts the label chip and serialises its label', () => {
    const { c, last } = panel();
    type(root, 'like a@te');
    expect(c.menuState.rows.map((r) => r.id)).toEqual(['b']);
    key(root, { key: 'Enter' });
    expect(last()).toBe('like aText 1 ');
  });

  it('opens nothing without an active reference', () => {
    const { c } = panel([{ ...refs[0], active: false }]);
    type(root, '@');
    expect(c.menuState.open).toBe(false);
  });

  it('lets Enter act normally when the filter leaves no row', () => {
    const { c, onSubmit } = panel();
    type(root, '@zzz');
    expect(c.menuState.open).toBe(true);
    expect(c.menuState.rows).toHaveLength(0);
    key(root, { key: 'Enter' });
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it('removes a label chip with Delete before it, skipping white space', async () => {
    const { last } = panel();
    root.replaceChildren(...labelContentNodes('x   Image 1 y', activeLabelIndex(refs), colors));
    caretAt(root.firstChild!, 1);
    // The caret sits at the end of "x   " only when the text node ends there.
    (root.firstChild as Text).data = 'x';
    root.insertBefore(document.createTextNode('   '), root.childNodes[1]);
    caretAt(root.firstChild!, 1);
    expect(key(root, { key: 'Delete' }).defaultPrevented).toBe(true);
    await nextFrame();
    expect(last()).toBe('x    y');
  });
});
