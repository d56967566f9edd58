// One button of the node toolbar: the icon, its label when labels are on, a light tooltip above.

import type { NodeToolItem } from './toolItems';
import { Tooltip } from '../../app/tooltip/Tooltip';

export function NodeToolbarButton({ item, showLabel, quiet = false }: { item: NodeToolItem; showLabel: boolean; quiet?: boolean }) {
  const label = showLabel && item.label ? item.label : '';
  return (
    <Tooltip title={item.title} {...(quiet ? { open: false } : {})} placement="top" mouseEnterDelay={0.2} color="#ffffff" styles={{ body: { color: '#1f2937' } }}>
      <button
        type="button"
        data-tool-id={item.id}
        aria-label={item.title}
        aria-pressed={item.active ? true : undefined}
        onClick={item.onClick}
        className={`flex h-9 shrink-0 items-center gap-1.5 rounded-lg px-2 text-sm transition-colors hover:bg-neutral-100 ${item.active ? 'bg-neutral-200' : ''}`}
        style={{ color: item.danger ? '#ef4444' : '#1f2937' }}
      >
        {typeof item.icon === 'string' ? <span className="w-4 text-center">{item.icon}</span> : item.icon}
        {label && <span data-tool-label className="whitespace-nowrap">{label}</span>}
      </button>
    </Tooltip>
  );
}
