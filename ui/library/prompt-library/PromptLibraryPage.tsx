// "/prompts": every enabled collection's prompts, filtered by category, tags and keyword, in an
// endlessly scrolling grid.
import { App as AntdApp, Spin } from 'antd';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { copyWithNotice } from '../../app/copyWithNotice';
import { promptScrollThresholdPx, toggleTag } from '../pickers/PromptLibraryDialog';
import { queryPromptLibrary, type PromptSearch } from '../pickers/queryPromptLibrary';
import { useSentinel } from '../pickers/useSentinel';
import { addPromptToAssets } from '../prompt-sources/addPromptToAssets';
import { PromptDetailModal } from '../prompt-sources/PromptDetailModal';
import { allCategory, type PromptItem, type SourcedPromptItem } from '../prompt-sources/types';
import { AddToAssetsButton } from './AddToAssetsButton';
import { PromptCardGrid } from './PromptCardGrid';
import { FilterChips, PromptFilterGroup } from './PromptFilterGroup';
import { PromptSearchField } from './PromptSearchField';

interface FiltersProps {
  categories: readonly string[];
  category: string;
  onCategory(category: string): void;
  tags: readonly string[];
  chosenTags: readonly string[];
  onTag(tag: string): void;
}

const Filters = memo(function Filters({ categories, category, onCategory, tags, chosenTags, onTag }: FiltersProps) {
  const { t } = useTranslation();
  const isActive = useCallback((tag: string) => (tag === allCategory ? chosenTags.length === 0 : chosenTags.includes(tag)), [chosenTags]);
  return (
    <aside
      data-prompt-filters
      className="flex max-h-[288px] shrink-0 flex-col gap-5 overflow-y-auto rounded-xl border border-border p-4 lg:sticky lg:top-6 lg:max-h-[calc(100vh-8rem)] lg:w-[240px]"
    >
      <PromptFilterGroup name="category" label={t('prompts.category')} options={categories} selected={category} onChange={onCategory} />
      <section className="flex flex-col gap-2">
        <h3 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{t('prompts.tags')}</h3>
        <FilterChips name="tags" options={tags} isActive={isActive} onChoose={onTag} />
      </section>
    </aside>
  );
});

const Header = memo(function Header({ total }: { total: number }) {
  const { t } = useTranslation();
  return (
    <header className="flex flex-wrap items-end justify-between gap-3">
      <div>
        <p className="text-xs font-semibold tracking-[0.18em] text-muted-foreground">{t('prompts.library')}</p>
        <h1 className="mt-1 text-3xl font-semibold tracking-tight">{t('prompts.title')}</h1>
      </div>
      <p className="text-sm text-muted-foreground" data-prompt-total={total}>
        {t('prompts.total', { count: total })}
      </p>
    </header>
  );
});

// Closed, it renders again only when its own inputs change, not with every page of the list.
const DetailModal = memo(PromptDetailModal);

export function PromptLibraryPage({ search }: { search?: PromptSearch }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [keyword, setKeyword] = useState('');
  const [chosenTags, setChosenTags] = useState<string[]>([]);
  const [category, setCategory] = useState(allCategory);
  const [details, setDetails] = useState<PromptItem | null>(null);
  const { query, items, tags, categories, total } = queryPromptLibrary(keyword, chosenTags, category, true, search, 0);
  const { error, hasNextPage, isFetchingNextPage, fetchNextPage, isLoading } = query;
  const { rootRef, sentinelRef, inReach } = useSentinel<HTMLDivElement, HTMLDivElement>(promptScrollThresholdPx, true);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const attachScroller = useCallback(
    (el: HTMLDivElement | null) => {
      rootRef(el);
      setScroller(el);
    },
    [rootRef],
  );

  useEffect(() => {
    if (error) void message.error(error.message || t('prompts.loadFailed'));
  }, [error, message, t]);

  // A changed query starts at the top: left further down, the end would be in reach at once and
  // pull in the second page before anyone scrolled.
  const tagsKey = chosenTags.join('\n');
  useLayoutEffect(() => {
    if (scroller) scroller.scrollTop = 0;
  }, [keyword, tagsKey, category, scroller]);

  // Checked again after every page: a page that leaves the end in view asks for the next.
  useEffect(() => {
    if (inReach && hasNextPage && !isFetchingNextPage && !error) void fetchNextPage();
  }, [inReach, hasNextPage, isFetchingNextPage, fetchNextPage, items.length, error]);

  const onTag = useCallback((tag: string) => setChosenTags((prev) => toggleTag(prev, tag)), []);
  const copy = useCallback((text: string) => void copyWithNotice(text, t('common.promptCopied'), message), [message, t]);
  const onCopy = useCallback((item: SourcedPromptItem) => copy(item.prompt), [copy]);
  const addToAssets = useCallback((item: PromptItem) => void addPromptToAssets(item, message), [message]);
  const renderActions = useCallback((item: SourcedPromptItem) => <AddToAssetsButton item={item} onAdd={addToAssets} />, [addToAssets]);

  const closeDetails = useCallback(() => setDetails(null), []);
  // Looked up once per language, not at each of the two renders every page brings.
  const texts = useMemo(
    () => ({ search: t('prompts.search'), empty: t('prompts.empty'), loading: t('prompts.loading'), loadMore: t('prompts.loadMore'), end: t('prompts.end') }),
    [t],
  );
  const footer = isFetchingNextPage ? texts.loading : hasNextPage ? texts.loadMore : items.length > 0 ? texts.end : '';

  return (
    <div ref={attachScroller} className="h-full overflow-y-auto" data-testid="prompt-library" data-canvas-shortcuts-ignore>
      <div className="mx-auto flex w-full max-w-[1400px] flex-col gap-6 px-6 pb-16 pt-10">
        <Header total={total} />
        <div className="flex flex-col gap-6 lg:flex-row lg:items-start">
          <Filters categories={categories} category={category} onCategory={setCategory} tags={tags} chosenTags={chosenTags} onTag={onTag} />
          <div className="flex min-w-0 flex-1 flex-col gap-5">
            <PromptSearchField placeholder={texts.search} onSettled={setKeyword} />
            {isLoading ? (
              <div className="flex justify-center py-24" data-prompt-loading>
                <Spin size="large" />
              </div>
            ) : (
              <PromptCardGrid items={items} onOpen={setDetails} onCopy={onCopy} renderActions={renderActions} emptyText={texts.empty} scrollElement={scroller} />
            )}
            <div ref={sentinelRef} aria-hidden className="h-px" />
            {footer && (
              <p className="text-center text-sm text-muted-foreground" data-prompt-footer>
                {footer}
              </p>
            )}
          </div>
        </div>
      </div>
      <DetailModal prompt={details} onClose={closeDetails} onCopy={copy} onSaveAsset={addToAssets} />
    </div>
  );
}
