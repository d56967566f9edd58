// The text node's in-place editor: a plain text area with a label mention menu.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type KeyboardEvent, type TextareaHTMLAttributes } from 'react';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import { caretCoordinates } from './caretCoordinates';
import { referenceRow, TextAreaMentionMenu } from './MentionMenus';
import { filterReferenceCandidates, textAreaMention } from './mentionText';
import { lineHeightOf, placeTextAreaMenu, windowBounds, type Box } from './menuPlacement';
import { isImeComposing } from './panelRules';

export interface MentionTextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onChange' | 'onKeyDown'> {
  value: string;
  references: readonly NodeReference[];
  onChange(text: string): void;
  onKeyDown?: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
}

interface AreaMenu {
  start: number;
  query: string;
  active: number;
}

/** The content box of the dialog around the text area, else the window inset by 8 px. */
function menuBounds(area: HTMLTextAreaElement): Box {
  const dialog = area.closest<HTMLElement>('[role="dialog"]');
  if (!dialog) return windowBounds(window.innerWidth, window.innerHeight);
  const r = dialog.getBoundingClientRect();
  const s = getComputedStyle(dialog);
  const px = (v: string) => parseFloat(v) || 0;
  return {
    left: r.left + px(s.borderLeftWidth) + px(s.paddingLeft),
    top: r.top + px(s.borderTopWidth) + px(s.paddingTop),
    right: r.right - px(s.borderRightWidth) - px(s.paddingRight),
    bottom: r.bottom - px(s.borderBottomWidth) - px(s.paddingBottom),
  };
}

/** Screen position of the menu for the "@" at `start`, with the canvas zoom applied. */
export function textAreaMenuPosition(area: HTMLTextAreaElement, start: number): { left: number; top: number } {
  const rect = area.getBoundingClientRect();
  const ratio = area.offsetWidth > 0 && rect.width > 0 ? rect.width / area.offsetWidth : 1;
  const at = caretCoordinates(area, start);
  const point = { left: rect.left + (at.left - area.scrollLeft) * ratio, top: rect.top + (at.top - area.scrollTop) * ratio };
  return placeTextAreaMenu(point, lineHeightOf(getComputedStyle(area)) * ratio, menuBounds(area));
}

const nextFrame = (cb: () => void) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(cb) : setTimeout(cb, 0));

export const MentionTextArea = forwardRef<HTMLTextAreaElement, MentionTextAreaProps>(function MentionTextArea(
  { value, references, onChange, onKeyDown, onBlur, ...rest },
  forwarded,
) {
  const area = useRef<HTMLTextAreaElement>(null);
  useImperativeHandle(forwarded, () => area.current as HTMLTextAreaElement);
  const [menu, setMenu] = useState<AreaMenu | null>(null);
  const picked = useRef(false);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (blurTimer.current && clearTimeout(blurTimer.current)), []);
  const rows = useMemo(() => (menu ? filterReferenceCandidates(references, menu.query) : []), [menu, references]);
  const hasActive = references.some((r) => r.active);

  const evaluate = (text: string, caret: number) => {
    const found = hasActive ? textAreaMention(text, caret) : null;
    if (!found) return setMenu(null);
    setMenu((m) => {
      if (!m) picked.current = false;
      return { ...found, active: m && m.query === found.query ? m.active : 0 };
    });
  };

  const pick = (index: number) => {
    const el = area.current;
    if (!menu || !el || rows.length === 0 || picked.current) return;
    picked.current = true;
    const ref = rows[Math.min(Math.max(index, 0), rows.length - 1)];
    // Exactly the "@" and its query give way, wherever the caret is now.
    const end = menu.start + 1 + menu.query.length;
    const head = value.slice(0, menu.start) + ref.label + ' ';
    setMenu(null);
    onChange(head + value.slice(end));
    nextFrame(() => {
      const now = area.current;
      if (!now) return;
      now.focus();
      now.setSelectionRange(head.length, head.length);
    });
  };

  const keyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!isImeComposing(e) && menu && rows.length > 0) {
      const n = rows.length;
      const move = (to: number) => setMenu({ ...menu, active: to });
      const handled =
        e.key === 'ArrowDown'
          ? (move((menu.active + 1) % n), true)
          : e.key === 'ArrowUp'
            ? (move((menu.active - 1 + n) % n), true)
            : e.key === 'Enter'
              ? (pick(menu.active), true)
              : e.key === 'Escape'
                ? (setMenu(null), true)
                : false;
      if (handled) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
    }
    onKeyDown?.(e);
  };

  const place = menu && rows.length > 0 && area.current ? textAreaMenuPosition(area.current, menu.start) : null;
  return (
    <>
      <textarea
        {...rest}
        ref={area}
        value={value}
        onChange={(e) => {
          onChange(e.target.value);
          evaluate(e.target.value, e.target.selectionStart ?? e.target.value.length);
        }}
        onKeyDown={keyDown}
        onSelect={(e) => {
          // An open menu follows the caret: its query is what lies between the "@" and the caret.
          if (menu) evaluate(e.currentTarget.value, e.currentTarget.selectionStart ?? e.currentTarget.value.length);
          rest.onSelect?.(e);
        }}
        onFocus={(e) => {
          if (blurTimer.current) clearTimeout(blurTimer.current);
          rest.onFocus?.(e);
        }}
        onBlur={(e) => {
          if (blurTimer.current) clearTimeout(blurTimer.current);
          blurTimer.current = setTimeout(() => setMenu(null), 120);
          onBlur?.(e);
        }}
      />
      {place && menu && (
        <TextAreaMentionMenu rows={rows.map(referenceRow)} active={menu.active} left={place.left} top={place.top} onPick={pick} onHover={(i) => setMenu({ ...menu, active: i })} />
      )}
    </>
  );
});
