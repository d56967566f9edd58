// Rows of filter chips: one choice (categories, asset kinds) or several (tags); "all" stands for
// no filter and reads as the catalogue's "All".
import { memo } from 'react';
import { useTranslation } from 'react-i18next';

import { allCategory } from '../prompt-sources/types';
import './libraryPages.css';

export interface FilterChipsProps {
  options: readonly string[];
  isActive(option: string): boolean;
  onChoose(option: string): void;
  /** Shown text of an option other than "all"; the option itself by default. */
  labelOf?(option: string): string;
  name: string;
}

export const FilterChips = memo(function FilterChips({ options, isActive, onChoose, labelOf, name }: FilterChipsProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-2" role="group" data-filter-group={name}>
      {options.map((option) => {
        const active = isActive(option);
        return (
          <button
            key={option}
            type="button"
            data-filter-option={option}
            aria-pressed={active}
            className={`prompt-filter-tag${active ? ' is-active' : ''}`}
            onClick={() => onChoose(option)}
          >
            <span>{option === allCategory ? t('common.all') : (labelOf?.(option) ?? option)}</span>
          </button>
        );
      })}
    </div>
  );
});

export interface PromptFilterGroupProps {
  label: string;
  options: readonly string[];
  selected: string;
  onChange(option: string): void;
  name?: string;
  labelOf?(option: string): string;
}

/** A small upper-case label over single-choice chips. */
export const PromptFilterGroup = memo(function PromptFilterGroup({ label, options, selected, onChange, name = 'filter', labelOf }: PromptFilterGroupProps) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{label}</h3>
      <FilterChips name={name} options={options} isActive={(o) => o === selected} onChoose={onChange} labelOf={labelOf} />
    </section>
  );
});
