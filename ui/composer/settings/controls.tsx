// Small pieces the four settings forms share: section titles, option grids and size outlines.
import type { CSSProperties, ReactNode } from 'react';

import type { CanvasColors } from '../../canvas/palette';

export function SectionTitle({ children, colors, extra }: { children: ReactNode; colors: CanvasColors; extra?: ReactNode }) {
  return (
    <div className="mb-2 mt-4 flex items-center justify-between text-xs font-medium first:mt-0" style={{ color: colors.node.muted }}>
      <span>{children}</span>
      {extra}
    </div>
  );
}

export function FormTitle({ children, colors }: { children: ReactNode; colors: CanvasColors }) {
  return (
    <div className="mb-3 text-sm font-semibold" style={{ color: colors.node.text }}>
      {children}
    </div>
  );
}

export interface GridOption {
  value: string;
  label: ReactNode;
  hint?: ReactNode;
  outline?: { width: number; height: number };
}

/** One button per option; the selected one has a strong border. */
export function OptionGrid({
  options,
  selected,
  columns,
  colors,
  onPick,
  name,
}: {
  options: readonly GridOption[];
  selected: string;
  columns: number;
  colors: CanvasColors;
  onPick(value: string): void;
  name: string;
}) {
  return (
    <div className="grid gap-1.5" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }} role="radiogroup" data-settings-group={name}>
      {options.map((o) => {
        const on = o.value === selected;
        const style: CSSProperties = {
          border: `${on ? 2 : 1}px solid ${on ? colors.node.activeStroke : colors.node.stroke}`,
          background: on ? colors.toolbar.activeBg : 'transparent',
          color: on ? colors.toolbar.activeText : colors.toolbar.item,
          padding: on ? '5px 3px' : '6px 4px',
        };
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            data-value={o.value}
            className="flex min-w-0 flex-col items-center justify-center gap-1 rounded-lg text-xs leading-tight transition-colors"
            style={style}
            onClick={() => onPick(o.value)}
          >
            {o.outline && <Outline {...o.outline} color={on ? colors.node.activeStroke : colors.node.muted} />}
            <span className="truncate">{o.label}</span>
            {o.hint && <span className="truncate text-[10px] opacity-70">{o.hint}</span>}
          </button>
        );
      })}
    </div>
  );
}

function Outline({ width, height, color }: { width: number; height: number; color: string }) {
  return <span aria-hidden className="block rounded-[3px]" style={{ width, height, border: `1.5px solid ${color}` }} />;
}

/** A box whose longer side is `long` px and whose shorter side keeps the ratio, at least 10 px. */
export function outlineFor(w: number, h: number, long: number): { width: number; height: number } | undefined {
  if (!(w > 0 && h > 0)) return undefined;
  return w / h >= 1 ? { width: long, height: Math.max(10, (long * h) / w) } : { width: Math.max(10, (long * w) / h), height: long };
}
