// The prompt picker: categories and tags beside a searchable, endlessly scrolling list of prompt
// cards; choosing one hands its prompt text to the caller.
import { App as AntdApp, Empty, Input, Modal, Spin, Tag } from 'antd';
import { BookOpen } from 'lucide-react';
import { useEffect, useState, type WheelEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { allCategory } from '../prompt-sources/types';
import { itemsOf } from './loadedItems';
import { PromptCard } from './PromptCard';
import { queryPromptLibrary, type PromptSearch } from './queryPromptLibrary';
import { Tooltip } from '../../app/tooltip/Tooltip';
import { useSentinel } from './useSentinel';

/** How close to the view the end of the list must come for the next page to be asked for. */
export const promptScrollThresholdPx = 160;

export interface PromptLibraryDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onSelect(prompt: string): void;
  /** The search behind the list; the prompt collections' own by default. */
  search?: PromptSearch;
}

/** Adds or removes a tag; "all" clears the choice. */
export function toggleTag(chosen: readonly string[], tag: string): string[] {
  if (tag === allCategory) return [];
  return chosen.includes(tag) ? chosen.filter((x) => x !== tag) : [...chosen, tag];
}

const stopWheel = (e: WheelEvent) => e.stopPropagation();

export function PromptLibraryDialog({ open, onOpenChange, onSelect, search }: PromptLibraryDialogProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [keyword, setKeyword] = useState('');
  const [chosenTags, setChosenTags] = useState<string[]>([]);
  const [category, setCategory] = useState(allCategory);
  const { query, items, tags, categories } = queryPromptLibrary(keyword, chosenTags, category, open, search);
  const { error, hasNextPage, isFetchingNextPage, fetchNextPage, isLoading } = query;

  useEffect(() => {
    if (error) void message.error(error.message || t('prompts.loadFailed'));
  }, [error, message, t]);

  const { rootRef, sentinelRef, inReach } = useSentinel<HTMLDivElement, HTMLDivElement>(promptScrollThresholdPx, open);
  // Checked again after every page: a page that leaves the end in view asks for the next.
  useEffect(() => {
    if (inReach && hasNextPage && !isFetchingNextPage) void fetchNextPage();
  }, [inReach, hasNextPage, isFetchingNextPage, fetchNextPage, items.length]);
  const label = (value: string) => (value === allCategory ? t('common.all') : value);

  return (
    <Modal open={open} title={t('prompts.library')} width={880} centered footer={null} onCancel={() => onOpenChange(false)}>
      <div data-canvas-no-zoom data-canvas-shortcuts-ignore data-prompt-library className="flex gap-4" style={{ height: '62vh' }} onWheel={stopWheel}>
        <aside className="hidden w-[200px] shrink-0 flex-col gap-4 overflow-y-auto pr-1 lg:flex">
          <section className="flex flex-col gap-2">
            <h4 className="text-xs font-medium text-muted-foreground">{t('prompts.category')}</h4>
            <div className="flex flex-wrap gap-1.5">
              {categories.map((c) => (
                <Tag.CheckableTag key={c} data-prompt-category={c} checked={category === c} onChange={() => setCategory(c)}>
                  {label(c)}
                </Tag.CheckableTag>
              ))}
            </div>
          </section>
          <section className="flex flex-col gap-2">
            <h4 className="text-xs font-medium text-muted-foreground">{t('prompts.tags')}</h4>
            <div className="flex flex-wrap gap-1.5">
              {tags.map((tag) => (
                <Tag.CheckableTag
                  key={tag}
                  data-prompt-tag={tag}
                  checked={tag === allCategory ? chosenTags.length === 0 : chosenTags.includes(tag)}
                  onChange={() => setChosenTags((prev) => toggleTag(prev, tag))}
                >
                  {label(tag)}
                </Tag.CheckableTag>
              ))}
            </div>
          </section>
        </aside>
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <Input size="large" allowClear value={keyword} placeholder={t('prompts.searchTitle')} onChange={(e) => setKeyword(e.target.value)} />
          <div ref={rootRef} data-prompt-results className="min-h-0 flex-1 overflow-y-auto pr-1">
            {isLoading ? (
              <div className="flex h-full items-center justify-center">
                <Spin />
              </div>
            ) : items.length === 0 ? (
              <Empty className="mt-16" image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('prompts.empty')} />
            ) : (
              <div className="grid grid-cols-2 gap-3 lg:grid-cols-5">
                {itemsOf(items).map((item) => (
                  <PromptCard
                    key={`${item.sourceId}/${item.id}`}
                    item={item}
                    compact
                    onOpen={() => {
                      onSelect(item.prompt);
                      onOpenChange(false);
                    }}
                  />
                ))}
              </div>
            )}
            {isFetchingNextPage && (
              <div className="flex justify-center py-3">
                <Spin size="small" />
              </div>
            )}
            <div ref={sentinelRef} aria-hidden data-prompt-results-end className="h-px" />
          </div>
        </div>
      </div>
    </Modal>
  );
}

/** A round button that opens its own prompt picker and passes the chosen prompt on. */
export function PromptLibraryButton({ onSelect }: { onSelect(prompt: string): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  // Mounted at the first opening, then kept, so the filters stay between openings.
  const [used, setUsed] = useState(false);
  return (
    <>
      <Tooltip title={t('navigation.prompts')} mouseEnterDelay={0.2}>
        <button
          type="button"
          data-prompt-library-button
          aria-label={t('navigation.prompts')}
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full border border-border bg-transparent text-current hover:bg-muted"
          onClick={() => {
            setUsed(true);
            setOpen(true);
          }}
        >
          <BookOpen size={15} aria-hidden />
        </button>
      </Tooltip>
      {used && <PromptLibraryDialog open={open} onOpenChange={setOpen} onSelect={onSelect} />}
    </>
  );
}
