// One prompt as a card: the full form with date, text, tags and an action for the Prompt Library
// page, and the compact form (cover and title) for the prompt picker.
import { Button, Tag } from 'antd';
import type { ButtonProps } from 'antd';
import { Copy, FileText } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { useResolvedLanguage } from '../../app/i18n';
import { formatPromptDate } from '../prompt-sources/formatPromptDate';
import type { PromptItem } from '../prompt-sources/types';
import { useItemAction } from './useItemAction';

export interface PromptCardProps {
  item: PromptItem;
  onOpen(item: PromptItem): void;
  onCopy?(item: PromptItem): void;
  actionLabel?: ReactNode;
  actionIcon?: ReactNode;
  actionType?: ButtonProps['type'];
  extraAction?: ReactNode;
  compact?: boolean;
}

function Cover({ item, square }: { item: PromptItem; square: boolean }) {
  return (
    <div className={`relative w-full overflow-hidden bg-muted ${square ? 'aspect-square' : 'aspect-[4/3]'}`}>
      {item.coverUrl ? (
        // Keyed by its address: a card that shows another prompt never keeps the last one's picture
        // while the new one loads.
        <img
          key={item.coverUrl}
          src={item.coverUrl}
          alt={item.title}
          loading="lazy"
          className={`size-full object-cover ${square ? 'transition-transform duration-300 group-hover:scale-105' : ''}`}
        />
      ) : (
        <span className="absolute inset-0 flex items-center justify-center text-muted-foreground">
          <FileText size={28} aria-hidden />
        </span>
      )}
    </div>
  );
}

export function PromptCard({ item, onOpen, onCopy, actionLabel, actionIcon, actionType = 'text', extraAction, compact = false }: PromptCardProps) {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const open = () => onOpen(item);
  const copy = useItemAction(item, onCopy);
  // Built once per card, not per prompt shown (see useItemAction).
  const copyButton = useMemo(
    () => (
      <Button type={actionType} size="small" block={actionType === 'primary'} icon={actionIcon ?? <Copy size={14} />} onClick={copy}>
        {actionLabel ?? t('common.copy')}
      </Button>
    ),
    [actionType, actionIcon, actionLabel, copy, t],
  );

  if (compact) {
    return (
      <div data-prompt-card={item.id} className="group overflow-hidden rounded-lg border border-border bg-background">
        <button type="button" className="block w-full text-left" onClick={open}>
          <Cover item={item} square />
          <span className="block truncate px-2 py-1.5 text-xs font-medium">{item.title}</span>
        </button>
      </div>
    );
  }

  const date = formatPromptDate(item.updatedAt, language);
  return (
    <div data-prompt-card={item.id} className="group flex flex-col overflow-hidden rounded-xl border border-border bg-background">
      <button type="button" className="block w-full text-left" onClick={open}>
        <Cover item={item} square={false} />
      </button>
      <div className="flex min-h-0 flex-1 flex-col gap-2 p-3">
        <button type="button" className="flex flex-col gap-1 text-left" onClick={open}>
          <span className="flex items-baseline gap-2">
            <span className="min-w-0 flex-1 truncate text-sm font-medium">{item.title}</span>
            {date && <span className="shrink-0 text-xs text-muted-foreground">{date}</span>}
          </span>
          <span className="line-clamp-3 text-xs text-muted-foreground">{item.description || item.prompt}</span>
        </button>
        {item.tags.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {item.tags.map((tag, i) => (
              <Tag key={i} className="m-0">
                {tag}
              </Tag>
            ))}
          </div>
        )}
        <div className="mt-auto flex items-center gap-2 pt-1">
          {copyButton}
          {extraAction}
        </div>
      </div>
    </div>
  );
}
