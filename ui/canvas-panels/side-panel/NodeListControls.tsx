// The node list's selection switch, type filter and search. Memoised apart from the list: the
// widget set's controls cost more to render than the rows in view, and a change to the nodes
// leaves them as they were.
import { Button, Input } from 'antd';
import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { Select, SelectItem, SelectTrigger } from '../../composer/select/Select';
import { nodeListFilters, type NodeListFilter } from './nodeListRules';

export interface NodeListControlsProps {
  selectionMode: boolean;
  filter: NodeListFilter;
  onToggleSelection(): void;
  onFilter(filter: NodeListFilter): void;
}

export const NodeListControls = memo(function NodeListControls({ selectionMode, filter, onToggleSelection, onFilter }: NodeListControlsProps) {
  const { t } = useTranslation();
  const [filterOpen, setFilterOpen] = useState(false);
  const filterLabel = (f: NodeListFilter) => (f === 'all' ? t('common.all') : t(`canvas.sidePanel.filter.${f}`));
  return (
    <>
      <Button size="small" type={selectionMode ? 'primary' : 'default'} ghost={selectionMode} data-node-list-select onClick={onToggleSelection}>
        {selectionMode ? t('common.cancel') : t('canvas.sidePanel.select')}
      </Button>
      {!selectionMode && (
        <Select
          name="node-list-filter"
          value={filter}
          open={filterOpen}
          onOpenChange={setFilterOpen}
          onValueChange={(v) => onFilter(v as NodeListFilter)}
          contentWidth={140}
          trigger={
            <SelectTrigger data-node-list-filter className="h-6 w-[88px] flex-none rounded-lg">
              {filterLabel(filter)}
            </SelectTrigger>
          }
        >
          {nodeListFilters.map((f) => (
            <SelectItem key={f} value={f}>
              {filterLabel(f)}
            </SelectItem>
          ))}
        </Select>
      )}
    </>
  );
});

export const NodeListSearch = memo(function NodeListSearch({ search, onSearch }: { search: string; onSearch(search: string): void }) {
  const { t } = useTranslation();
  return <Input size="small" allowClear value={search} placeholder={t('canvas.sidePanel.searchNodes')} onChange={(e) => onSearch(e.target.value)} data-node-list-search />;
});
