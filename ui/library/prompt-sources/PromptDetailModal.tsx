// One prompt in full: cover and examples on top, the texts scrolling, the actions fixed below.
import { Button, Modal, Tag } from 'antd';
import { ImageIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { useResolvedLanguage } from '../../app/i18n';
import { formatPromptDate } from './formatPromptDate';
import type { PromptItem } from './types';

export interface PromptDetailModalProps {
  prompt: PromptItem | null | undefined;
  onClose(): void;
  onCopy(prompt: string): void;
  onSaveAsset?(item: PromptItem): void;
}

/** The example images shown beside the cover: only when there are two or more, the cover left out. */
export function detailExampleImages(item: Pick<PromptItem, 'coverUrl' | 'referenceImageUrls'>): string[] {
  const refs = item.referenceImageUrls ?? [];
  if (refs.length < 2) return [];
  return refs.filter((url) => url !== item.coverUrl).slice(0, 6);
}

export function PromptDetailModal({ prompt, onClose, onCopy, onSaveAsset }: PromptDetailModalProps) {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const created = prompt ? formatPromptDate(prompt.createdAt, language) : '';
  const updated = prompt ? formatPromptDate(prompt.updatedAt, language) : '';
  const dates = [created && t('common.created', { date: created }), updated && t('common.updated', { date: updated })].filter(Boolean).join(' · ');
  const examples = prompt ? detailExampleImages(prompt) : [];

  return (
    <Modal open={!!prompt} title={prompt?.title} footer={null} centered width={720} onCancel={onClose} destroyOnHidden>
      {prompt && (
        <div className="flex flex-col gap-4" style={{ height: 'calc(85vh - 55px)' }} data-testid="prompt-detail">
          <div className="shrink-0">
            {prompt.coverUrl ? (
              <img src={prompt.coverUrl} alt={prompt.title} className="h-48 w-full rounded-lg object-cover md:h-56" />
            ) : (
              <div className="flex h-48 w-full items-center justify-center rounded-lg bg-muted text-muted-foreground md:h-56">
                <ImageIcon size={32} aria-hidden />
              </div>
            )}
            {examples.length > 0 && (
              <div className="mt-2 grid grid-cols-6 gap-2" data-testid="prompt-detail-examples">
                {examples.map((url) => (
                  <img key={url} src={url} alt="" loading="lazy" className="aspect-square w-full rounded object-cover" />
                ))}
              </div>
            )}
          </div>
          <div className="min-h-0 flex-1 space-y-3 overflow-y-auto pr-1">
            {prompt.tags.length > 0 && (
              <div className="flex flex-wrap gap-1">
                {prompt.tags.map((tag, i) => (
                  <Tag key={`${tag}-${i}`}>{tag}</Tag>
                ))}
              </div>
            )}
            {prompt.description && <p className="text-sm text-muted-foreground">{prompt.description}</p>}
            {prompt.preview && <pre className="whitespace-pre-wrap rounded bg-muted p-3 text-xs">{prompt.preview}</pre>}
            <p className="whitespace-pre-line text-sm leading-relaxed">{prompt.prompt}</p>
            {dates && <p className="text-xs text-muted-foreground">{dates}</p>}
          </div>
          <div className="flex shrink-0 justify-end gap-2">
            {onSaveAsset && <Button onClick={() => onSaveAsset(prompt)}>{t('common.addToAssets')}</Button>}
            <Button type="primary" onClick={() => onCopy(prompt.prompt)}>
              {t('common.copyPrompt')}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
