// One controller for the two rich editors (composer and panel input). It owns the editable
// element's events: typing, line breaks, paste, input-method compositions, the mention menu and
// chip removal. Views only render the menu it reports and pass new callbacks in.
import { richMentionQuery } from './mentionText';
import { isImeComposing, isSubmitEnter } from './panelRules';
import {
  caretRect,
  deleteMentionQuery,
  insertAtCaret,
  insertTextAtCaret,
  keepTrailingLineVisible,
  removeAdjacentChip,
  replaceContent,
  textBeforeCaret,
  type ChipAttribute,
} from './editorDom';

export interface MentionMenuState<C> {
  open: boolean;
  query: string;
  rows: C[];
  active: number;
  /** The caret rectangle at the last trigger evaluation (panel input only). */
  rect: DOMRect | null;
}

export interface MentionEditorConfig<C> {
  chipAttribute: ChipAttribute;
  serialize(root: HTMLElement): string;
  candidates(): readonly C[];
  filter(candidates: readonly C[], query: string): C[];
  createChip(candidate: C): HTMLElement;
  onChange(text: string): void;
  /** Only the panel input submits; without it Enter is a line break. */
  onSubmit?: () => void;
  onMenuChange?: (state: MentionMenuState<C>) => void;
  trackCaretRect?: boolean;
}

export const closedMenu: MentionMenuState<never> = { open: false, query: '', rows: [], active: 0, rect: null };
const blurCloseMs = 120;

const nextFrame = (cb: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(cb);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(cb, 0);
  return () => clearTimeout(id);
};

export class MentionEditorController<C> {
  private config: MentionEditorConfig<C>;
  private menu: MentionMenuState<C> = closedMenu;
  private composing = false;
  private pickedWhileOpen = false;
  private blurTimer: ReturnType<typeof setTimeout> | null = null;
  private pending: Array<() => void> = [];
  private readonly detach: () => void;
  /** The last text this editor sent or was rebuilt from. */
  lastText = '';
  // What it sent since its last rebuild: a value coming back late (a render that waited behind
  // the next key) is an echo of its own, not a change to show.
  private sentSinceRebuild: string[] = [];

  constructor(
    readonly root: HTMLElement,
    config: MentionEditorConfig<C>,
  ) {
    this.config = config;
    const on = <K extends keyof HTMLElementEventMap>(type: K, fn: (e: HTMLElementEventMap[K]) => void) => {
      root.addEventListener(type, fn as EventListener);
      return () => root.removeEventListener(type, fn as EventListener);
    };
    const offs = [
      on('beforeinput', (e) => this.onBeforeInput(e as InputEvent)),
      on('input', (e) => this.onInput(e as InputEvent)),
      on('compositionstart', () => {
        this.composing = true;
      }),
      on('compositionend', () => {
        this.composing = false;
        this.afterEdit();
      }),
      on('keydown', (e) => this.onKeyDown(e)),
      on('paste', (e) => this.onPaste(e)),
      on('drop', (e) => this.onDrop(e)),
      on('blur', () => this.onBlur()),
      on('focus', () => this.clearBlurTimer()),
    ];
    this.detach = () => offs.forEach((off) => off());
  }

  update(config: Partial<MentionEditorConfig<C>>): void {
    this.config = { ...this.config, ...config };
  }

  destroy(): void {
    this.detach();
    this.clearBlurTimer();
    this.pending.forEach((cancel) => cancel());
    this.pending = [];
  }

  get menuState(): MentionMenuState<C> {
    return this.menu;
  }

  hasFocus(): boolean {
    return this.root.ownerDocument.activeElement === this.root;
  }

  /** Replaces the content; the caller decides whether a rebuild is allowed now. */
  setContent(nodes: Node[]): void {
    replaceContent(this.root, nodes);
    this.lastText = this.config.serialize(this.root);
    this.sentSinceRebuild = [];
  }

  /** True when the text is one this editor itself sent since it was last rebuilt. */
  sentItself(text: string): boolean {
    return text === this.lastText || this.sentSinceRebuild.includes(text);
  }

  /** Serialises, sends and re-evaluates the trigger. */
  afterEdit(): void {
    this.send(this.config.serialize(this.root));
    this.evaluateTrigger();
  }

  private send(text: string): void {
    this.lastText = text;
    this.sentSinceRebuild.push(text);
    if (this.sentSinceRebuild.length > 64) this.sentSinceRebuild.shift();
    this.config.onChange(text);
  }

  evaluateTrigger(): void {
    const inside = this.root.ownerDocument.activeElement === this.root || this.root.contains(this.root.ownerDocument.getSelection()?.anchorNode ?? null);
    const query = inside ? richMentionQuery(textBeforeCaret(this.root)) : null;
    const all = this.config.candidates();
    if (query === null || all.length === 0) return this.closeMenu();
    const reopening = !this.menu.open;
    if (reopening) this.pickedWhileOpen = false;
    const active = reopening || query !== this.menu.query ? 0 : this.menu.active;
    const rect = this.config.trackCaretRect ? caretRect(this.root) : null;
    this.setMenu({ open: true, query, rows: this.config.filter(all, query), active, rect });
  }

  closeMenu(): void {
    if (this.menu.open) this.setMenu(closedMenu);
  }

  setActive(index: number): void {
    if (this.menu.open) this.setMenu({ ...this.menu, active: index });
  }

  /** Puts the chosen candidate's chip where "@query" was typed. */
  pick(index: number): void {
    const { open, rows, query } = this.menu;
    if (!open || rows.length === 0 || this.pickedWhileOpen) return;
    this.pickedWhileOpen = true;
    const candidate = rows[Math.min(Math.max(index, 0), rows.length - 1)];
    deleteMentionQuery(this.root, query);
    const chip = this.config.createChip(candidate);
    insertAtCaret(this.root, [chip, this.root.ownerDocument.createTextNode(' ')]);
    this.setMenu(closedMenu);
    this.send(this.config.serialize(this.root));
  }

  private setMenu(state: MentionMenuState<C>): void {
    this.menu = state;
    this.config.onMenuChange?.(state);
  }

  private later(fn: () => void): void {
    const cancel = nextFrame(() => {
      this.pending = this.pending.filter((c) => c !== cancel);
      fn();
    });
    this.pending.push(cancel);
  }

  private onBeforeInput(e: InputEvent): void {
    if (e.isComposing || this.composing) return;
    if (e.inputType === 'insertParagraph' || e.inputType === 'insertLineBreak') {
      // The engine's own Enter inserts block elements; the stored form is a plain "\n".
      e.preventDefault();
      insertTextAtCaret(this.root, '\n');
      this.afterEdit();
    } else if (e.inputType.startsWith('format')) {
      e.preventDefault();
    }
  }

  private onInput(e: InputEvent): void {
    if (this.composing || e.isComposing) return;
    keepTrailingLineVisible(this.root);
    this.afterEdit();
  }

  private onPaste(e: ClipboardEvent): void {
    e.preventDefault();
    const text = (e.clipboardData?.getData('text/plain') ?? '').replace(/\r\n?/g, '\n');
    if (!text) return;
    insertTextAtCaret(this.root, text);
    this.afterEdit();
  }

  private onDrop(e: DragEvent): void {
    const text = e.dataTransfer?.getData('text/plain');
    e.preventDefault();
    if (!text) return;
    this.root.focus();
    insertTextAtCaret(this.root, text.replace(/\r\n?/g, '\n'));
    this.afterEdit();
  }

  private onKeyDown(e: KeyboardEvent): void {
    e.stopPropagation();
    // Keys that confirm an input-method candidate must not pick, submit or remove anything.
    if (this.composing || isImeComposing(e)) return;
    const { open, rows, active } = this.menu;
    if (open && rows.length > 0) {
      const n = rows.length;
      const consumed =
        e.key === 'ArrowDown'
          ? (this.setActive((active + 1) % n), true)
          : e.key === 'ArrowUp'
            ? (this.setActive((active - 1 + n) % n), true)
            : e.key === 'Enter'
              ? (this.pick(Math.min(active, n - 1)), true)
              : e.key === 'Escape'
                ? (this.closeMenu(), true)
                : false;
      if (consumed) {
        e.preventDefault();
        return;
      }
    }
    if ((e.key === 'Backspace' || e.key === 'Delete') && removeAdjacentChip(this.root, e.key, this.config.chipAttribute)) {
      e.preventDefault();
      this.later(() => this.afterEdit());
      return;
    }
    if (this.config.onSubmit && isSubmitEnter(e)) {
      e.preventDefault();
      this.closeMenu();
      this.config.onSubmit();
      return;
    }
    this.later(() => this.evaluateTrigger());
  }

  private onBlur(): void {
    this.clearBlurTimer();
    this.blurTimer = setTimeout(() => {
      this.blurTimer = null;
      // Another window taking the system focus blurs the editor but leaves it the page's focus;
      // closing then would let the next arrow key move the caret and reopen the menu on row one.
      if (this.hasFocus()) return;
      this.closeMenu();
    }, blurCloseMs);
  }

  private clearBlurTimer(): void {
    if (this.blurTimer) clearTimeout(this.blurTimer);
    this.blurTimer = null;
  }
}
