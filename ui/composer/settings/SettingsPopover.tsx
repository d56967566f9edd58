// A compact pill that summarises a form and opens it in a floating panel on the page body.
import { Settings2 } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { mergeClassNames } from '../../app/mergeClassNames';
import { blurFocusedField } from './focus';
import { placeSettingsPopover, settingsPopoverWidth, type ButtonRect } from './popoverPlacement';
import { useSettingsColors } from './theme';

export type SettingsPlacement = 'topLeft' | 'topRight';

export interface SettingsPopoverProps {
  label: string;
  kind: 'image' | 'video' | 'audio' | 'text';
  placement?: SettingsPlacement;
  buttonClassName?: string;
  onOpenChange?(open: boolean): void;
  /** The text panel grows with its content. */
  unbounded?: boolean;
  children: ReactNode;
}

const readRect = (el: HTMLElement): ButtonRect => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
};

export function SettingsPopover({ label, kind, placement = 'topLeft', buttonClassName, onOpenChange, unbounded, children }: SettingsPopoverProps) {
  const { colors } = useSettingsColors();
  const [open, setOpenState] = useState(false);
  const [rect, setRect] = useState<ButtonRect | null>(null);
  const [contentHeight, setContentHeight] = useState(0);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const reportRef = useRef(onOpenChange);
  reportRef.current = onOpenChange;

  const setOpen = useCallback((next: boolean) => {
    setOpenState((prev) => {
      if (prev !== next) reportRef.current?.(next);
      return next;
    });
  }, []);

  useLayoutEffect(() => {
    if (!open || !buttonRef.current) return;
    const button = buttonRef.current;
    const reread = () => setRect(readRect(button));
    reread();
    const outside = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (button.contains(target) || panelRef.current?.contains(target))) return;
      // A field that commits on blur commits before its panel goes.
      blurFocusedField(panelRef.current);
      setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        blurFocusedField(panelRef.current);
        setOpen(false);
      }
    };
    window.addEventListener('resize', reread);
    window.addEventListener('scroll', reread, true);
    document.addEventListener('pointerdown', outside, true);
    // In the capture phase: the panels around the button keep their keys from bubbling out.
    window.addEventListener('keydown', key, true);
    return () => {
      window.removeEventListener('resize', reread);
      window.removeEventListener('scroll', reread, true);
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('keydown', key, true);
    };
  }, [open, setOpen]);

  // The content's own height decides whether the panel fits above its button.
  useLayoutEffect(() => {
    const panel = panelRef.current;
    if (!open || !panel) return;
    const measure = () => setContentHeight(panel.scrollHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    if (panel.firstElementChild) observer.observe(panel.firstElementChild);
    return () => observer.disconnect();
  }, [open, rect]);

  const view = { width: window.innerWidth, height: window.innerHeight };
  const place = rect ? placeSettingsPopover(rect, placement, view, contentHeight) : null;

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        data-settings-button={kind}
        aria-expanded={open}
        title={label}
        className={mergeClassNames('flex h-8 min-w-0 items-center gap-1.5 rounded-full px-3 text-xs transition-colors', buttonClassName)}
        style={{ border: `1px solid ${colors.node.stroke}`, background: open ? colors.toolbar.activeBg : colors.toolbar.panel, color: colors.toolbar.item }}
        onPointerDown={(e) => e.stopPropagation()}
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => setOpen(!open)}
      >
        <Settings2 size={14} aria-hidden className="flex-none" />
        <span className="truncate">{label}</span>
      </button>
      {open &&
        place &&
        createPortal(
          <div
            ref={panelRef}
            role="dialog"
            data-settings-popover={kind}
            data-placement={place.below ? 'below' : 'above'}
            data-canvas-no-zoom
            data-canvas-shortcuts-ignore
            className={kind === 'text' ? undefined : 'canvas-image-settings-popover'}
            style={{
              position: 'fixed',
              left: place.left,
              ...(place.below ? { top: place.top } : { bottom: place.bottom }),
              width: settingsPopoverWidth,
              maxHeight: unbounded ? undefined : place.maxHeight,
              overflowY: unbounded ? undefined : 'auto',
              zIndex: 1200,
              borderRadius: 18,
              padding: 18,
              background: colors.toolbar.panel,
              border: `1px solid ${colors.toolbar.border}`,
              boxShadow: '0 18px 48px rgba(0,0,0,.18), 0 2px 8px rgba(0,0,0,.08)',
              color: colors.node.text,
            }}
            // Presses inside the panel stay out of the canvas and the node.
            onPointerDown={(e) => e.stopPropagation()}
            onMouseDown={(e) => e.stopPropagation()}
            onClick={(e) => e.stopPropagation()}
            onDoubleClick={(e) => e.stopPropagation()}
            onContextMenu={(e) => e.stopPropagation()}
          >
            <div>{children}</div>
          </div>,
          document.body,
        )}
    </>
  );
}
