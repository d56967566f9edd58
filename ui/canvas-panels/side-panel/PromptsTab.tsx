// The prompts tab: one collapsible section per enabled collection, loading only when expanded,
// each prompt insertable as a text node or viewed and copied in the detail dialog.
import { useQuery } from '@tanstack/react-query';
import { App as AntdApp, Empty, Input, Spin } from 'antd';
import { BookOpen, ChevronDown, ChevronRight, Eye, FileText, SquarePlus } from 'lucide-react';
import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { copyWithNotice } from '../../app/copyWithNotice';
import type { AssetInsertion } from '../../library/pickers/assetToInsertion';
import { loadPromptSource } from '../../library/prompt-sources/loadPromptSource';
import { PromptDetailModal } from '../../library/prompt-sources/PromptDetailModal';
import { usePromptSourceStore } from '../../library/prompt-sources/promptSourceStore';
import type { PromptItem, PromptSource, SourcedPromptItem } from '../../library/prompt-sources/types';
import { RowIconButton } from './panelParts';

export const sidePanelPromptsFreshMs = 60 * 60 * 1000;

/** The items of a section that match the search, `needle` trimmed and lower-cased. */
export function matchingPrompts(items: readonly SourcedPromptItem[], needle: string): SourcedPromptItem[] {
  if (!needle) return [...items];
  return items.filter((item) => [item.title, item.prompt, ...item.tags].join(' ').toLowerCase().includes(needle));
}

interface ItemHandlers {
  onView(item: PromptItem): void;
  onInsert(insertion: AssetInsertion): void;
}

const PromptListItem = memo(function PromptListItem({ item, onView, onInsert }: { item: SourcedPromptItem } & ItemHandlers) {
  const { t } = useTranslation();
  return (
    <div data-prompt-item={item.id} className="group flex items-center gap-2 rounded-lg px-2 py-1.5 hover:bg-muted">
      <span className="flex size-9 shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted text-muted-foreground">
        {item.coverUrl ? <img src={item.coverUrl} alt="" loading="lazy" decoding="async" className="size-full object-cover" /> : <FileText size={15} aria-hidden />}
      </span>
      <button type="button" className="flex min-w-0 flex-1 flex-col text-left" onClick={() => onView(item)}>
        <span className="truncate text-[13px] font-medium leading-5">{item.title}</span>
        <span className="truncate text-xs leading-4 text-muted-foreground">{item.prompt}</span>
      </button>
      <RowIconButton label={t('canvas.sidePanel.viewDetails')} onClick={() => onView(item)}>
        <Eye size={14} aria-hidden />
      </RowIconButton>
      <RowIconButton label={t('canvas.sidePanel.inserted')} onClick={() => onInsert({ kind: 'text', content: item.prompt, title: item.title })}>
        <SquarePlus size={14} aria-hidden />
      </RowIconButton>
    </div>
  );
});

function PromptSourceSection({ source, needle, ...handlers }: { source: PromptSource; needle: string } & ItemHandlers) {
  const { t } = useTranslation();
  const [opened, setOpened] = useState(false);
  const expanded = opened || !!needle;
  const query = useQuery({
    queryKey: ['side-panel-prompts', source.id],
    queryFn: () => loadPromptSource(source.id),
    staleTime: sidePanelPromptsFreshMs,
    enabled: expanded,
  });
  const shown = query.data ? matchingPrompts(query.data, needle) : [];
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <section data-prompt-section={source.id} className="mb-1">
      <button
        type="button"
        aria-expanded={expanded}
        className="flex w-full items-center gap-1.5 rounded-md px-1 py-1.5 text-xs font-medium text-muted-foreground hover:text-foreground"
        onClick={() => setOpened((v) => !v)}
      >
        <Chevron size={14} aria-hidden />
        <BookOpen size={14} aria-hidden />
        <span className="min-w-0 flex-1 truncate text-left">{source.name}</span>
        {query.data && <span data-prompt-section-count>{shown.length}</span>}
      </button>
      {expanded && (
        <div className="pb-1">
          {query.isPending ? (
            <div className="flex justify-center py-3">
              <Spin size="small" />
            </div>
          ) : query.isError ? (
            <button type="button" className="w-full px-2 py-2 text-left text-xs text-red-500 hover:underline" onClick={() => void query.refetch()}>
              {t('canvas.sidePanel.loadFailedRetry')}
            </button>
          ) : shown.length === 0 ? (
            <p className="px-2 py-2 text-xs text-muted-foreground">{needle ? t('canvas.sidePanel.noMatchingPrompts') : t('canvas.sidePanel.sourceEmpty')}</p>
          ) : (
            shown.map((item) => <PromptListItem key={item.id} item={item} {...handlers} />)
          )}
        </div>
      )}
    </section>
  );
}

export function PromptsTab({ onInsertAsset }: { onInsertAsset(insertion: AssetInsertion): void }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const allSources = usePromptSourceStore((s) => s.sources);
  const sources = allSources.filter((s) => s.enabled);
  const [search, setSearch] = useState('');
  const [viewed, setViewed] = useState<PromptItem | null>(null);
  const needle = search.trim().toLowerCase();

  return (
    <div className="flex h-full min-h-0 flex-col" data-prompts-tab>
      <div className="px-3 pb-2 pt-3">
        <Input size="small" allowClear value={search} placeholder={t('canvas.sidePanel.searchPrompts')} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
        {sources.length === 0 ? (
          <Empty className="mt-10" image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('canvas.sidePanel.noPrompts')} />
        ) : (
          sources.map((source) => <PromptSourceSection key={source.id} source={source} needle={needle} onView={setViewed} onInsert={onInsertAsset} />)
        )}
      </div>
      <PromptDetailModal
        prompt={viewed}
        onClose={() => setViewed(null)}
        onCopy={(text) => void copyWithNotice(text, t('canvas.sidePanel.promptCopied'), message)}
      />
    </div>
  );
}
