// The application's select control, built once on the widget set's dropdown: a trigger with a
// chevron, a list at most min(available height, 18 rem) high with scroll buttons at its ends, and
// a check mark on the selected item.
import { Dropdown } from 'antd';
import { Check, ChevronDown, ChevronUp } from 'lucide-react';
import {
  createContext,
  forwardRef,
  useContext,
  useEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type CSSProperties,
  type KeyboardEvent,
  type ReactElement,
  type ReactNode,
} from 'react';

import { mergeClassNames } from '../../app/mergeClassNames';
import { useSettingsColors } from '../settings/theme';

interface SelectState {
  value?: string;
  pick(value: string): void;
}

const SelectContext = createContext<SelectState>({ pick: () => {} });

export interface SelectProps {
  value?: string;
  onValueChange(value: string): void;
  open: boolean;
  onOpenChange(open: boolean): void;
  /** A `SelectTrigger`. */
  trigger: ReactElement;
  /** `SelectItem`s (or an empty row). */
  children: ReactNode;
  contentWidth?: number | string;
  disabled?: boolean;
  name?: string;
}

const remPx = () => parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;

export function Select({ value, onValueChange, open, onOpenChange, trigger, children, contentWidth = 320, disabled, name }: SelectProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const [room, setRoom] = useState(288);
  useEffect(() => {
    if (!open || !anchor.current) return;
    const r = anchor.current.getBoundingClientRect();
    // The dropdown flips to the roomier side; 6 px gap and a 12 px margin to the window's edge.
    setRoom(Math.max(96, Math.max(window.innerHeight - r.bottom, r.top) - 18));
  }, [open]);
  const state: SelectState = {
    value,
    pick: (v) => {
      onValueChange(v);
      onOpenChange(false);
    },
  };
  return (
    <SelectContext.Provider value={state}>
      <Dropdown
        open={open && !disabled}
        onOpenChange={(next, info) => {
          if (info.source === 'trigger' || !next) onOpenChange(next);
        }}
        trigger={['click']}
        placement="bottomLeft"
        align={{ offset: [0, 6] }}
        overlayStyle={{ zIndex: 1200 }}
        menu={{ items: [] }}
        popupRender={() => (
          <SelectContext.Provider value={state}>
            <SelectContent width={contentWidth} maxHeight={Math.min(room, 18 * remPx())} name={name}>
              {children}
            </SelectContent>
          </SelectContext.Provider>
        )}
      >
        <span ref={anchor} className="block min-w-0">
          {trigger}
        </span>
      </Dropdown>
    </SelectContext.Provider>
  );
}

export const SelectTrigger = forwardRef<HTMLButtonElement, ButtonHTMLAttributes<HTMLButtonElement> & { icon?: ReactNode }>(function SelectTrigger(
  { icon, children, className, style, ...rest },
  ref,
) {
  const { colors } = useSettingsColors();
  return (
    <button
      ref={ref}
      type="button"
      className={mergeClassNames('flex h-8 w-full min-w-0 items-center gap-2 rounded-xl px-2.5 text-left text-xs transition-colors disabled:opacity-50', className)}
      style={{ border: `1px solid ${colors.node.stroke}`, background: colors.toolbar.panel, color: colors.node.text, ...style }}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      {...rest}
    >
      {icon}
      <span className="min-w-0 flex-1 truncate">{children}</span>
      <ChevronDown size={14} aria-hidden className="flex-none opacity-60" />
    </button>
  );
});

function useScrollEdges(list: React.RefObject<HTMLDivElement>) {
  const [edges, setEdges] = useState({ up: false, down: false });
  const update = () => {
    const el = list.current;
    if (!el) return;
    const up = el.scrollTop > 0;
    const down = el.scrollTop + el.clientHeight < el.scrollHeight - 1;
    setEdges((prev) => (prev.up === up && prev.down === down ? prev : { up, down }));
  };
  useEffect(update);
  return { edges, update };
}

export function SelectContent({ width, maxHeight, children, name }: { width: number | string; maxHeight: number; children: ReactNode; name?: string }) {
  const { colors } = useSettingsColors();
  const list = useRef<HTMLDivElement>(null);
  const { edges, update } = useScrollEdges(list);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const items = [...(list.current?.querySelectorAll<HTMLButtonElement>('[role="option"]:not([disabled])') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(at + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length]?.focus();
  };
  const style: CSSProperties = {
    width: typeof width === 'number' ? `min(${width}px, calc(100vw - 24px))` : width,
    maxHeight,
    background: colors.toolbar.panel,
    border: `1px solid ${colors.toolbar.border}`,
    color: colors.node.text,
    boxShadow: '0 12px 32px rgba(0,0,0,.16)',
  };
  return (
    <div
      role="listbox"
      data-select-content={name}
      data-canvas-no-zoom
      data-canvas-shortcuts-ignore
      className="flex flex-col overflow-hidden rounded-xl"
      style={style}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={onKeyDown}
    >
      {edges.up && <SelectScrollUpButton list={list} onScrolled={update} />}
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto p-1" onScroll={update}>
        {children}
      </div>
      {edges.down && <SelectScrollDownButton list={list} onScrolled={update} />}
    </div>
  );
}

function ScrollButton({ list, direction, onScrolled }: { list: React.RefObject<HTMLDivElement>; direction: 1 | -1; onScrolled(): void }) {
  const timer = useRef<number>();
  const stop = () => window.clearInterval(timer.current);
  useEffect(() => stop, []);
  const step = () => {
    list.current?.scrollBy({ top: direction * 24 });
    onScrolled();
  };
  return (
    <button
      type="button"
      tabIndex={-1}
      aria-hidden
      data-select-scroll={direction > 0 ? 'down' : 'up'}
      className="flex h-6 flex-none items-center justify-center opacity-70 hover:opacity-100"
      onClick={step}
      onPointerEnter={() => {
        stop();
        timer.current = window.setInterval(step, 60);
      }}
      onPointerLeave={stop}
    >
      {direction > 0 ? <ChevronDown size={14} /> : <ChevronUp size={14} />}
    </button>
  );
}

export const SelectScrollUpButton = (p: { list: React.RefObject<HTMLDivElement>; onScrolled(): void }) => <ScrollButton {...p} direction={-1} />;
export const SelectScrollDownButton = (p: { list: React.RefObject<HTMLDivElement>; onScrolled(): void }) => <ScrollButton {...p} direction={1} />;

export function SelectItem({ value, icon, children, disabled, title }: { value: string; icon?: ReactNode; children: ReactNode; disabled?: boolean; title?: string }) {
  const { value: selected, pick } = useContext(SelectContext);
  const { colors } = useSettingsColors();
  const on = value === selected;
  return (
    <button
      type="button"
      role="option"
      aria-selected={on}
      disabled={disabled}
      data-value={value}
      title={title}
      className="flex w-full min-w-0 items-center gap-2 rounded-lg px-2 py-1.5 text-left text-xs transition-colors disabled:cursor-default"
      style={{ color: disabled ? colors.node.muted : colors.node.text, background: on ? colors.toolbar.activeBg : undefined }}
      onMouseEnter={(e) => !disabled && !on && (e.currentTarget.style.background = colors.toolbar.itemHover)}
      onMouseLeave={(e) => !on && (e.currentTarget.style.background = '')}
      onClick={() => !disabled && pick(value)}
    >
      {icon}
      <span className="min-w-0 flex-1 truncate">{children}</span>
      <span className="flex w-4 flex-none justify-center">{on && <Check size={14} aria-hidden />}</span>
    </button>
  );
}
